import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "../shared/bridge";
import { DrinkPicker } from "../shared/DrinkPicker";
import { useBlink } from "../shared/hooks";
import { Mascot, POSES, type Pose } from "../shared/Mascot";
import { playDrankSounds, playOn, soundPoke, soundRemind } from "../shared/sounds";
import { nextSeed, nudgeLine } from "../shared/texts";
import type { DrinkKind, Mood, StateSnapshot } from "../shared/types";
import { useAppState } from "../shared/useAppState";
import { EventReadout } from "../stub/EventReadout";
import { usePoke } from "../stub/usePoke";
import "./pet.css";

const PET_EVENTS = ["pose", "dock", "handle", "edge", "pet-carry", "peek", "hotkey", "demo"] as const;

/** The character's drawing for a pose the pet thread reports. */
function poseOf(act: string): Pose {
  if (act === "walk") return "walk0";
  return (POSES as readonly string[]).includes(act) ? (act as Pose) : "none";
}

function PetBody({ bridge, snap }: { bridge: Bridge; snap: StateSnapshot }): JSX.Element {
  const s = snap.settings;
  const [act, setAct] = useState("stand");
  const [kind, setKind] = useState<DrinkKind>("water");
  const [ml, setMl] = useState(s.quickMl);
  const [bubble, setBubble] = useState<string>();
  const [poked, poke] = usePoke();
  const seed = useRef(0);
  const snapRef = useRef(snap);
  snapRef.current = snap;

  useEffect(() => {
    const offs = [
      bridge.onPose((p) => setAct(p.act === "offer" ? "offer" : p.act)),
      bridge.onPeek((p) => {
        seed.current = nextSeed(seed.current);
        setBubble(nudgeLine(p.level, seed.current));
        playOn("pet", snapRef.current, soundRemind);
      }),
      bridge.onDrank((d) => playDrankSounds("pet", snapRef.current, d)),
    ];
    // Ask the core to send the pose again now that the page listens.
    void bridge.petSync().catch(() => undefined);
    return () => offs.forEach((off) => off());
  }, [bridge]);

  const sleeping = act === "sleep";
  const dragged = act === "drag" || act === "fall";
  const mood: Mood = poked ?? (dragged ? "poked" : sleeping ? "sleepy" : snap.mood);
  const blink = useBlink(!sleeping && !["sleepy", "drinking", "celebrating"].includes(snap.mood));

  return (
    <div class="pet">
      {bubble && <div class="bubble">{bubble}</div>}
      <Mascot
        mood={mood}
        fill={snap.progress}
        size={96}
        pose={poseOf(act)}
        blink={blink}
        skin={s.skin}
        hat={s.hat}
        onClick={() => {
          poke();
          playOn("pet", snapRef.current, soundPoke);
        }}
      />
      <div class="pet-name">{s.petName}</div>
      <div class="card">
        <DrinkPicker
          kind={kind}
          ml={ml}
          unit={s.unit}
          onKind={setKind}
          onMl={setMl}
          onLog={() => {
            setBubble(undefined);
            void bridge.logDrink(ml, kind, "pet").catch(() => undefined);
          }}
        />
      </div>
    </div>
  );
}

export function Pet({ bridge }: { bridge: Bridge }): JSX.Element | null {
  const snap = useAppState(bridge);
  if (!snap) return null;
  return (
    <div class="pet-page">
      <PetBody bridge={bridge} snap={snap} />
      <EventReadout bridge={bridge} events={PET_EVENTS} />
    </div>
  );
}
