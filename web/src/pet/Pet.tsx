import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { Announcer } from "../shared/Announcer";
import type { Bridge } from "../shared/bridge";
import { useBlink } from "../shared/hooks";
import { Mascot, type Pose } from "../shared/Mascot";
import type { Mood, Side, StateSnapshot } from "../shared/types";
import { useCompanionPage } from "../shared/useCompanionPage";
import { BubbleCard, menuStatus, MenuCard, useHoverGone } from "./cards";
import { CARD_MIN, isPeekAct, PET_TIMING, PetModel } from "./model";
import { PeekView } from "./PeekView";
import { useWholeFrames } from "./wholeFrames";
import "./pet.css";

const PET = 88;
/** The walking pet's own window is 300 × 330 units. */
const PET_WINDOW_WIDTH = 300;
const NO_BLINK = ["sleepy", "drinking", "celebrating"];

/** The character's drawing for the act the pet thread reports. */
export function poseFor(act: string, frame: number, bubbleOpen: boolean): Pose {
  switch (act) {
    case "walk":
      return (["walk0", "walk1", "walk2", "walk3"] as const)[frame % 4]!;
    case "sit":
    case "sleep":
      return "sit";
    case "drag":
    case "dock":
      return "drag";
    case "fall":
    case "bounce":
      return "fall";
    case "hop":
    case "land":
    case "dizzy":
      return act;
    default:
      return bubbleOpen ? "offer" : "none";
  }
}

/** The face: a flash first, then what the pet's motion says, then the core's mood. */
export function faceFor(m: PetModel, snap: StateSnapshot, bubbleOpen: boolean): Mood {
  const act = m.act;
  let mood: Mood;
  if (m.face) mood = m.face;
  else if ((act === "drag" || act === "dock") && m.edge.side) mood = "happy";
  else if (act === "drag" || act === "fall" || act === "bounce" || act === "dizzy") mood = "poked";
  else if (act === "sleep") mood = "sleepy";
  else mood = snap.mood;
  return bubbleOpen && mood === "sleepy" ? "thirsty" : mood;
}

/** An answer about the window's size; only a change of the answer renders again. */
function useWindowAnswer(read: () => boolean): boolean {
  const [answer, setAnswer] = useState(read);
  useEffect(() => {
    const on = () => setAnswer(read());
    window.addEventListener("resize", on);
    on();
    return () => window.removeEventListener("resize", on);
  }, [read]);
  return answer;
}

/** Whether the window is large enough for cards. Only a change of that answer renders again. */
const roomForCards = () => window.innerWidth >= CARD_MIN.w && window.innerHeight >= CARD_MIN.h;

/**
 * Whether the window covers more than the walking pet's own 300 units across: the work area a
 * carried pet moves over. The core changes the window's size and the carry mode one after the
 * other, and the page may hear of either first; the pet is drawn for the window it is in, so
 * until the other change arrives it stays where it is on the screen.
 */
const coversWorkArea = () => window.innerWidth > PET_WINDOW_WIDTH;

function useWalkFrame(walking: boolean): number {
  const [frame, setFrame] = useState(0);
  useEffect(() => {
    if (!walking) return;
    const t = setInterval(() => setFrame((f) => (f + 1) % 4), PET_TIMING.walkFrame);
    return () => clearInterval(t);
  }, [walking]);
  return frame;
}

const LEAN_TOWARDS: Record<Side, [number, number]> = { left: [-1, 0], right: [1, 0], top: [0, -1], bottom: [0, 1] };

function Hearts({ count }: { count: number }): JSX.Element | null {
  if (count === 0) return null;
  return (
    <div class="pet-hearts" key={count} aria-hidden="true">
      <span>♥</span>
      <span>♥</span>
      <span>♥</span>
    </div>
  );
}

function WalkingPet({ model, snap, blink }: { model: PetModel; snap: StateSnapshot; blink: boolean }): JSX.Element {
  const m = model;
  const s = snap.settings;
  const act = m.act;
  const frame = useWalkFrame(act === "walk");
  useHoverGone(m, "pet");
  const big = useWindowAnswer(roomForCards);
  const bubbleOpen = m.shown === "bubble";
  const mirrored = m.dir < 0 && (act === "walk" || act === "drag" || act === "dock");
  const tilt = act === "drag" ? m.dir * 9 : act === "dock" ? m.dir * 16 : 0;

  const covers = useWindowAnswer(coversWorkArea);
  // The carry point places the pet only in the window that covers the work area; it stays
  // there after the carry ends until the window is the pet's own again (a landing).
  const carryAt = covers ? m.carryAt : null;
  let place: JSX.CSSProperties;
  let glow: JSX.Element | null = null;
  if (m.carried && carryAt) {
    const near = Math.min(1, Math.max(0, carryAt.near));
    const [lx, ly] = m.edge.side ? LEAN_TOWARDS[m.edge.side] : [0, 0];
    place = {
      left: `${carryAt.x - PET / 2 + lx * near * 18}px`,
      top: `${carryAt.y - PET + ly * near * 18}px`,
    };
    if (m.edge.side) {
      glow = (
        <div
          class={`pet-glow at-${m.edge.side}${m.edge.dock ? " flare" : ""}`}
          style={{ opacity: m.edge.dock ? 1 : 0.25 + 0.75 * near }}
          aria-hidden="true"
        />
      );
    }
  } else if (carryAt) {
    place = { left: `${carryAt.x - PET / 2}px`, top: `${carryAt.y - PET}px` };
  } else {
    place = { left: `calc(50% + ${m.px}px - ${PET / 2}px)`, bottom: "0" };
  }

  const card = big && m.shown && m.shown !== "side" ? m.shown : null;
  return (
    <>
      {glow}
      {card === "menu" && <MenuCard model={m} snap={snap} leaving={m.leaving} />}
      {card === "bubble" && <BubbleCard model={m} snap={snap} leaving={m.leaving} />}
      <div
        class={`pet${m.carried ? " carried" : ""}`}
        style={place}
        data-testid="pet"
        onPointerEnter={() => m.hoverChange("pet", true)}
        onPointerLeave={() => {
          m.leavePet();
          m.hoverChange("pet", false);
        }}
        onPointerDown={(e) => {
          if (e.button === 0) m.pressPet(e.screenX, e.screenY);
        }}
        onPointerMove={(e) => m.movePet(e.screenX, e.screenY)}
        onClick={(e) => m.clickPet(e.screenX, e.screenY)}
      >
        <Hearts count={m.hearts} />
        {/* The tilt eases; turning round does not, or the turning pet thins to a sliver. */}
        <div class="pet-figure" style={{ transform: `rotate(${tilt}deg)` }}>
          <div class="pet-facing" style={mirrored ? { transform: "scaleX(-1)" } : undefined}>
            <Mascot
              size={PET}
              mood={faceFor(m, snap, bubbleOpen)}
              fill={snap.progress}
              pose={poseFor(act, frame, bubbleOpen)}
              animate={m.shown !== null}
              blink={blink && act !== "sleep"}
              skin={s.skin}
              hat={s.hat}
            />
          </div>
        </div>
      </div>
    </>
  );
}

/** The page's listeners: the pet thread's reports and the core's events. */
function listen(m: PetModel, bridge: Bridge): Array<() => void> {
  const offs = [
    bridge.onPose((p) => m.onPose(p)),
    bridge.onDock((p) => m.onDock(p)),
    bridge.onHandle((p) => m.onHandle(p)),
    bridge.onEdge((p) => m.onEdge(p)),
    bridge.onPetCarry((p) => m.onPetCarry(p ?? null)),
    bridge.onPeek((p) => m.onPeek(p)),
    bridge.onHotkey(() => m.onHotkey()),
    bridge.onDrank((d) => m.onDrank(d)),
    bridge.onDemo(() => m.onDemo()),
  ];
  // The core re-sends the pose once the page listens.
  bridge.petSync().catch(() => undefined);
  return offs;
}

export function Pet({ bridge }: { bridge: Bridge }): JSX.Element | null {
  const { snap, model } = useCompanionPage(bridge, (b, changed) => new PetModel(b, changed), listen);
  const blink = useBlink(!!snap && !NO_BLINK.includes(snap.mood) && model.act !== "sleep");
  // Anything shown besides the character: a card, the lean-out, the edge glow.
  useWholeFrames(isPeekAct(model.act) || model.card !== null || model.shown !== null || (model.carried && model.edge.side !== null));

  if (!snap || !model.snap) return null;
  const peek = isPeekAct(model.act) || model.card === "side";
  return (
    <div class={`companion-page pet-page${model.carried ? " carrying" : ""}`}>
      {peek ? <PeekView model={model} snap={snap} blink={blink} /> : <WalkingPet model={model} snap={snap} blink={blink} />}
      <Announcer bridge={bridge} snap={snap} reminders={menuStatus} />
    </div>
  );
}
