import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { DrinkIcon } from "../shared/DrinkIcon";
import { formatAmount, formatStepAmount } from "../shared/format";
import { Mascot, type Pose } from "../shared/Mascot";
import { shortcutParts } from "../shared/shortcut";
import { DRINK_KINDS } from "../shared/tables";
import type { Mood, Settings, Side, StateSnapshot } from "../shared/types";
import { KeyCap } from "../shared/controls/basic";
import type { StepId } from "./address";
import type { Home } from "./onboardingModel";

export const DESK_W = 880;
export const DESK_H = 495;
const TASKBAR_H = 42;

export type IslandScene = "collapsed" | "peek" | "expanded" | "toast";
export type Test = "idle" | "sent" | "done";

export interface Scene {
  island: IslandScene | undefined;
  pet: { mood: Mood; pose?: Pose; bubble?: string } | undefined;
  /** The tucked pet: whether it is asked out, and in which mode. */
  peek: { out: boolean; mode: "remind" | "quick"; hint?: boolean } | undefined;
}

export interface SceneInput {
  step: StepId;
  home: Home;
  beat: boolean;
  test: Test;
  drank: boolean;
  name: string;
}

/** What the miniature desktop shows for a step. */
export function previewScene({ step, home, beat, test, drank, name }: SceneInput): Scene {
  const hasIsland = home === "island" || home === "both";
  const hasPet = home === "pet" || home === "both";
  const tucked = home === "tucked";
  const island = (s: IslandScene): IslandScene | undefined => (hasIsland ? s : undefined);
  const pet = (p: NonNullable<Scene["pet"]>) => (hasPet ? p : undefined);
  const happy = pet({ mood: "happy" });
  const pill = tucked ? { out: false, mode: "remind" as const } : undefined;

  if (step === "meet") {
    return { island: island("collapsed"), pet: pet({ mood: "happy", pose: "wave", bubble: `hi! i'm ${name.toLowerCase()}.` }), peek: pill };
  }
  if (step === "goal") return { island: island(beat ? "expanded" : "collapsed"), pet: happy, peek: pill };
  if (step === "day" || (step === "home" && test === "sent")) {
    if (tucked) return { island: undefined, pet: undefined, peek: { out: true, mode: "remind" } };
    if (hasIsland) return { island: island(beat ? "peek" : "collapsed"), pet: happy, peek: undefined };
    return { island: undefined, pet: pet({ mood: "thirsty", pose: "offer", bubble: "psst… sip break?" }), peek: undefined };
  }
  if (step === "home") {
    if (test === "done") {
      return { island: island("toast"), pet: pet({ mood: "drinking" }), peek: tucked ? { out: false, mode: "quick" } : undefined };
    }
    return { island: island("collapsed"), pet: happy, peek: tucked ? { out: beat, mode: "quick" } : undefined };
  }
  // keys
  if (tucked) return { island: undefined, pet: undefined, peek: { out: beat, mode: "quick", hint: true } };
  const now = beat || drank;
  return { island: island(now ? "toast" : "collapsed"), pet: pet({ mood: now ? "drinking" : "happy" }), peek: undefined };
}

const ISLAND_SIZES: Record<IslandScene, [number, number, number]> = {
  collapsed: [184, 30, 15],
  peek: [404, 86, 28],
  expanded: [432, 166, 30],
  toast: [300, 58, 24],
};

function Ring({ progress, size }: { progress: number; size: number }): JSX.Element {
  const r = size / 2 - 2;
  const c = 2 * Math.PI * r;
  const p = Math.min(1, Math.max(0, progress));
  return (
    <svg class="pv-ring" width={size} height={size} viewBox={`0 0 ${size} ${size}`} aria-hidden="true">
      <circle cx={size / 2} cy={size / 2} r={r} fill="none" stroke="rgba(255,255,255,.18)" stroke-width="3" />
      <circle
        cx={size / 2}
        cy={size / 2}
        r={r}
        fill="none"
        stroke="#4db2ff"
        stroke-width="3"
        stroke-linecap="round"
        stroke-dasharray={`${c * p} ${c}`}
        transform={`rotate(-90 ${size / 2} ${size / 2})`}
      />
    </svg>
  );
}

function IslandMock({ scene, s, snap }: { scene: IslandScene; s: Settings; snap: StateSnapshot }): JSX.Element {
  const [w, h, r] = ISLAND_SIZES[scene];
  const progress = snap.intakeMl / Math.max(1, s.goalMl);
  const skin = { skin: s.skin, hat: s.hat };
  let body: JSX.Element;
  if (scene === "collapsed") {
    body = (
      <div class="pv-row">
        <Mascot mood="happy" fill={progress} size={20} tiny {...skin} />
        <span class="pv-amount">
          {formatAmount(snap.intakeMl, s.unit)} / {formatAmount(s.goalMl, s.unit)}
        </span>
        <Ring progress={progress} size={18} />
      </div>
    );
  } else if (scene === "peek") {
    body = (
      <div class="pv-row">
        <Mascot mood="thirsty" fill={progress} size={56} {...skin} />
        <div class="pv-col">
          <strong>Psst… sip break?</strong>
          <div class="pv-chips">
            {s.glasses.slice(0, 3).map((g, i) => (
              <span key={i} class={`pv-chip${i === 1 ? " main" : ""}`}>
                +{formatStepAmount(g, s.unit)}
              </span>
            ))}
          </div>
        </div>
      </div>
    );
  } else if (scene === "expanded") {
    body = (
      <div class="pv-col pv-expanded">
        <div class="pv-row">
          <Mascot mood="happy" fill={Math.max(0.3, progress)} size={50} {...skin} />
          <div class="pv-col">
            <span class="pv-big">{formatAmount(snap.intakeMl, s.unit)}</span>
            <span class="pv-small">of {formatAmount(s.goalMl, s.unit)} today</span>
          </div>
          <Ring progress={progress} size={40} />
        </div>
        <div class="pv-row">
          <div class="pv-kinds">
            {DRINK_KINDS.map((k) => (
              <span key={k.kind} class={`pv-kind${k.kind === "water" ? " on" : ""}`}>
                <DrinkIcon kind={k.kind} size={13} />
              </span>
            ))}
          </div>
          <span class="pv-chip">− {formatStepAmount(s.quickMl, s.unit)} +</span>
          <span class="pv-chip main">Cheers!</span>
        </div>
      </div>
    );
  } else {
    body = (
      <div class="pv-row">
        <Mascot mood="drinking" fill={progress} size={40} {...skin} />
        <div class="pv-col">
          <strong>Pluuuvo!</strong>
          <span class="pv-small">+{formatAmount(s.glasses[1] ?? 250, s.unit)} water</span>
        </div>
      </div>
    );
  }
  const left = s.islandSide === "left";
  return (
    <div
      class={`pv-island${left ? " left" : ""}`}
      style={{
        width: `${w}px`,
        height: `${h}px`,
        borderRadius: `${r}px`,
        ...(left ? { top: `${(DESK_H - TASKBAR_H - h) / 2}px` } : { left: `${(DESK_W - w) / 2}px` }),
      }}
    >
      {body}
    </div>
  );
}

/** The tucked pet on its edge: the pill, and the character leaning out 650 ms after it is asked out. */
function TuckedMock({ peek, s, progress }: { peek: NonNullable<Scene["peek"]>; s: Settings; progress: number }): JSX.Element {
  const [out, setOut] = useState(false);
  useEffect(() => {
    if (!peek.out) {
      setOut(false);
      return;
    }
    const t = setTimeout(() => setOut(true), 650);
    return () => clearTimeout(t);
  }, [peek.out]);
  const side: Side = s.petSide;
  const vertical = side === "left" || side === "right";
  const length = vertical ? DESK_H - TASKBAR_H : DESK_W;
  const along = Math.round(Math.min(length - 76, Math.max(76, s.petSpot * length)));
  const strip = vertical
    ? { width: "380px", top: "0px", height: `${length}px`, [side]: "0px" }
    : { height: "230px", left: "0px", width: `${DESK_W}px`, [side]: side === "bottom" ? `${TASKBAR_H}px` : "0px" };
  return (
    <div class={`pv-tucked edge-${side}`} style={strip}>
      <div class="pv-anchor" style={vertical ? { top: `${along}px` } : { left: `${along}px` }}>
        {s.petHandle && !out && <span class="pv-pill" />}
        {out && (
          <div class="pv-lean">
            <Mascot mood={peek.mode === "remind" ? "thirsty" : "happy"} fill={progress} size={70} skin={s.skin} hat={s.hat} pose="wave" />
            <div class="pv-card">
              {peek.mode === "remind" ? (
                <strong>Psst… sip break?</strong>
              ) : (
                <div class="pv-chips">
                  {s.glasses.slice(0, 3).map((g, i) => (
                    <span key={i} class={`pv-chip${i === 1 ? " main" : ""}`}>
                      +{formatStepAmount(g, s.unit)}
                    </span>
                  ))}
                </div>
              )}
              {peek.hint && (
                <div class="pv-hint">
                  {shortcutParts(s.shortcut).map((k, i) => (
                    <KeyCap key={i} text={k} />
                  ))}
                </div>
              )}
            </div>
          </div>
        )}
      </div>
    </div>
  );
}

export interface OnboardingPreviewProps {
  working: Settings;
  snap: StateSnapshot;
  scene: Scene;
  /** Changes with every step, so the walking pet hops at each. */
  stepIndex: number;
}

export function OnboardingPreview({ working: s, snap, scene, stepIndex }: OnboardingPreviewProps): JSX.Element {
  const box = useRef<HTMLDivElement>(null);
  const [scale, setScale] = useState(0.6);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const fit = () => {
      const r = el.getBoundingClientRect();
      setScale(Math.max(0.2, Math.min((r.width - 16) / DESK_W, (r.height - 16) / DESK_H)));
    };
    fit();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(fit);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);
  const progress = snap.intakeMl / Math.max(1, s.goalMl);
  return (
    <div class="pv-box" ref={box}>
      <div
        class="pv-desk"
        aria-hidden="true"
        style={{ width: `${DESK_W}px`, height: `${DESK_H}px`, transform: `translate(-50%, -50%) scale(${scale})` }}
      >
        <div class="pv-wallpaper" />
        {scene.peek && <TuckedMock peek={scene.peek} s={s} progress={progress} />}
        {scene.pet && (
          <div class="pv-pet">
            {scene.pet.bubble && <div class="pv-bubble">{scene.pet.bubble}</div>}
            <Mascot
              mood={scene.pet.mood}
              pose={scene.pet.pose ?? null}
              fill={Math.max(0.35, progress)}
              size={66}
              skin={s.skin}
              hat={s.hat}
              className={stepIndex % 2 ? "hop-a" : "hop-b"}
            />
          </div>
        )}
        {scene.island && <IslandMock scene={scene.island} s={s} snap={snap} />}
        <div class="pv-taskbar" style={{ height: `${TASKBAR_H}px` }}>
          <div class="pv-apps">
            {[0, 1, 2, 3, 4, 5].map((i) => (
              <span key={i} class={`pv-app a${i}`} />
            ))}
          </div>
          <div class="pv-tray">
            <span class="pv-tray-icon" />
            <span class="pv-tray-icon" />
            <span class="pv-clock">13:40</span>
          </div>
        </div>
      </div>
    </div>
  );
}
