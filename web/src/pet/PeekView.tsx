import type { JSX } from "preact";
import { formatAmount } from "../shared/format";
import { Mascot } from "../shared/Mascot";
import type { Mood, Side, StateSnapshot } from "../shared/types";
import { CardFrame, SideCardBody, useHoverGone } from "./cards";
import type { PetModel } from "./model";

/** Half the docked window's length: a handle beyond it has its card before the pet. */
export const CARD_FLIP_ALONG = 186;
const CARD_W = 236;
const LEAN = 88;

const across = (side: Side) => side === "top" || side === "bottom";
const fill = (progress: number) => Math.min(1, Math.max(0, Number.isFinite(progress) ? progress : 0));

/** Where the lean-out card sits in the docked window. */
export function sideCardPlace(side: Side, along: number): JSX.CSSProperties {
  if (side === "left") return { left: "80px", top: "50%", translate: "0 -50%" };
  if (side === "right") return { right: "80px", top: "50%", translate: "0 -50%" };
  const edge = side === "top" ? { top: "10px" } : { bottom: "10px" };
  const left = along > CARD_FLIP_ALONG ? along - 52 - CARD_W : along + 52;
  return { ...edge, left: `${left}px` };
}

function Rails({ model, snap }: { model: PetModel; snap: StateSnapshot }): JSX.Element {
  const m = model;
  const target = m.targetEdge;
  const progress = fill(snap.progress);
  return (
    <div class="peek-handle" data-testid="rails">
      {(["top", "right", "bottom", "left"] as const).map((side) => (
        <span key={side} class={`peek-rail peek-rail-${side}${side === target ? " on" : ""}`} />
      ))}
      <span class={`peek-ghost ${across(target) ? "across" : "upright"} at-${target}`} style={{ "--along": `${m.handleAt.along}px` }} />
      <span
        class={`peek-live ${across(target) ? "across" : "upright"}`}
        style={{ left: `${m.handleAt.x}px`, top: `${m.handleAt.y}px`, "--fill": progress }}
      >
        <span class="peek-fill" />
      </span>
    </div>
  );
}

function Pill({ model, snap }: { model: PetModel; snap: StateSnapshot }): JSX.Element {
  const m = model;
  const { edge, along } = m.dock;
  const unit = snap.settings.unit;
  const name = `Add a drink. ${formatAmount(snap.intakeMl, unit)} of ${formatAmount(snap.goalMl, unit)} today. Drag to move.`;
  return (
    <button
      type="button"
      class={`peek-pill ${across(edge) ? "across" : "upright"} at-${edge}${m.pillHover ? " hover" : ""}`}
      key={`pill-${m.landings}`}
      data-landed={m.landings > 0 ? "" : undefined}
      style={{ "--along": `${along}px`, "--fill": fill(snap.progress) }}
      aria-label={name}
      onPointerEnter={() => m.setPillHover(true)}
      onPointerLeave={() => m.setPillHover(false)}
      onPointerDown={(e) => {
        if (e.button === 0) m.pressPill(e.screenX, e.screenY);
      }}
      onPointerMove={(e) => m.movePill(e.screenX, e.screenY)}
      onClick={(e) => m.clickPill(e.screenX, e.screenY)}
    >
      <span class="peek-fill" />
    </button>
  );
}

function LeanOut({ model, snap, blink }: { model: PetModel; snap: StateSnapshot; blink: boolean }): JSX.Element {
  const m = model;
  const { edge, along } = m.dock;
  const reminding = m.sideMode === "remind" && !m.thanks;
  const mood: Mood = m.thanks ? "drinking" : (m.face ?? (m.sideMode === "remind" ? "thirsty" : "happy"));
  const s = snap.settings;
  const out = m.act === "sideout";
  useHoverGone(m, "pet");
  const place: JSX.CSSProperties = across(edge)
    ? { left: `${along - LEAN / 2}px`, [edge]: "0" }
    : { top: `${along - LEAN / 2}px`, [edge]: "-14px" };
  return (
    <>
      <div
        class={`peek-char at-${edge}`}
        style={place}
        onPointerEnter={() => m.hoverChange("pet", true)}
        onPointerLeave={() => m.hoverChange("pet", false)}
      >
        <div class="peek-char-tilt">
          <Mascot
            size={LEAN}
            mood={mood}
            fill={snap.progress}
            animate
            blink={blink && !m.thanks}
            pose={reminding ? "wave" : "none"}
            skin={s.skin}
            hat={s.hat}
            onClick={() => m.dismiss()}
          />
        </div>
      </div>
      {m.shown === "side" && (
        <CardFrame model={m} kind="side" leaving={m.leaving || out} class={`at-${edge}`} style={sideCardPlace(edge, along)}>
          <SideCardBody model={m} snap={snap} />
        </CardFrame>
      )}
    </>
  );
}

/** The pet at the screen edge: the drag rails, the tucked pill or the lean-out. */
export function PeekView({ model, snap, blink }: { model: PetModel; snap: StateSnapshot; blink: boolean }): JSX.Element {
  const act = model.act;
  return (
    <div class={`peek peek-${act}`} data-testid="peek">
      {act === "handle" ? (
        <Rails model={model} snap={snap} />
      ) : act === "tucked" ? (
        <Pill model={model} snap={snap} />
      ) : (
        <LeanOut model={model} snap={snap} blink={blink} />
      )}
    </div>
  );
}
