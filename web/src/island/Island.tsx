import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { AmountStepper } from "../shared/AmountStepper";
import type { Bridge } from "../shared/bridge";
import { DrinkIcon } from "../shared/DrinkIcon";
import { formatAmount } from "../shared/format";
import { useBlink } from "../shared/hooks";
import { Mascot } from "../shared/Mascot";
import { playDrankSounds, playOn, soundPoke, soundRemind } from "../shared/sounds";
import { drinkLabel } from "../shared/tables";
import { nextSeed, nudgeLine, reminderTitle } from "../shared/texts";
import type { StateSnapshot } from "../shared/types";
import { useAppState } from "../shared/useAppState";
import { EventReadout } from "../stub/EventReadout";
import { usePoke } from "../stub/usePoke";
import "./island.css";

const ISLAND_EVENTS = ["peek", "hover", "near", "carry", "demo", "hotkey"] as const;

function Pill({ bridge, snap }: { bridge: Bridge; snap: StateSnapshot }): JSX.Element {
  const s = snap.settings;
  const [ml, setMl] = useState(s.quickMl);
  const [poked, poke] = usePoke();
  const [reminder, setReminder] = useState<{ level: number; seed: number }>();
  const seed = useRef(0);
  const snapRef = useRef(snap);
  snapRef.current = snap;
  const blink = useBlink(!["sleepy", "drinking", "celebrating"].includes(snap.mood));

  useEffect(() => {
    const offPeek = bridge.onPeek((p) => {
      seed.current = nextSeed(seed.current);
      setReminder({ level: p.level, seed: seed.current });
      playOn("island", snapRef.current, soundRemind);
    });
    const offDrank = bridge.onDrank((d) => playDrankSounds("island", snapRef.current, d));
    return () => {
      offPeek();
      offDrank();
    };
  }, [bridge]);

  return (
    <div class="island" data-pluvo-drag-region>
      <Mascot
        mood={poked ?? snap.mood}
        fill={snap.progress}
        size={52}
        animate
        blink={blink}
        skin={s.skin}
        hat={s.hat}
        onClick={() => {
          poke();
          playOn("island", snapRef.current, soundPoke);
        }}
      />
      <div class="island-body">
        {reminder ? (
          <div class="island-reminder">
            <strong>{reminderTitle(reminder.seed)}</strong>
            <span>{nudgeLine(reminder.level, reminder.seed)}</span>
          </div>
        ) : (
          <div class="island-reminder">
            <strong>{formatAmount(snap.intakeMl, s.unit)}</strong>
            <span>{`of ${formatAmount(snap.goalMl, s.unit)}`}</span>
          </div>
        )}
        <div class="island-dock">
          <DrinkIcon kind="water" size={18} />
          <AmountStepper ml={ml} unit={s.unit} drink={drinkLabel("water")} onChange={setMl} />
          <button
            type="button"
            class="btn primary"
            onClick={() => {
              setReminder(undefined);
              void bridge.logDrink(ml, "water", "island").catch(() => undefined);
            }}
          >
            Log
          </button>
        </div>
      </div>
    </div>
  );
}

export function Island({ bridge }: { bridge: Bridge }): JSX.Element | null {
  const snap = useAppState(bridge);
  if (!snap) return null;
  return (
    <div class="island-page">
      <Pill bridge={bridge} snap={snap} />
      <EventReadout bridge={bridge} events={ISLAND_EVENTS} />
    </div>
  );
}
