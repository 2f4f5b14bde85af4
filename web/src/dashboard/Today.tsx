import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { useBlink, useFlash } from "../shared/hooks";
import { playDrankSounds, playOn, soundPoke } from "../shared/sounds";
import type { DrinkKind, Mood } from "../shared/types";
import type { PageProps } from "./Shell";
import { HeroCard } from "./today/HeroCard";
import { isHeld } from "./today/held";
import { TodayHead } from "./today/TodayHead";
import { TodayList } from "./today/TodayList";
import { isTyping } from "./typing";

const ignore = () => undefined;

export function Today({ bridge, snap, active, go }: PageProps): JSX.Element {
  const [kind, setKind] = useState<DrinkKind>("water");
  const [face, flash] = useFlash<Mood>(1100);
  const [bursts, setBursts] = useState(0);
  const [hops, setHops] = useState(0);
  const snapRef = useRef(snap);
  snapRef.current = snap;
  const kindRef = useRef(kind);
  kindRef.current = kind;

  const log = (ml: number, k: DrinkKind = kindRef.current) => void bridge.logDrink(ml, k, "dashboard").catch(ignore);

  useEffect(
    () =>
      bridge.onDrank((d) => {
        if (d.source !== "dashboard") return;
        playDrankSounds("dashboard", snapRef.current, d);
        if (d.crossedGoal) setBursts((n) => n + 1);
        else setHops((n) => n + 1);
      }),
    [bridge],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.altKey || e.metaKey || e.repeat || isTyping(e.target)) return;
      const i = ["1", "2", "3"].indexOf(e.key);
      const ml = snapRef.current.settings.glasses[i];
      if (i < 0 || ml === undefined) return;
      e.preventDefault();
      log(ml);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [bridge]);

  const mood = face ?? snap.mood;
  const blink = useBlink(!["sleepy", "drinking", "celebrating"].includes(mood));
  const hopClass = snap.mood !== "celebrating" && hops > 0 ? (hops % 2 ? "hop-a" : "hop-b") : undefined;
  const poke = () => {
    flash("poked");
    playOn("dashboard", snapRef.current, soundPoke);
  };

  return (
    <div class="page today">
      <TodayHead bridge={bridge} held={isHeld(snap)} />
      <HeroCard
        snap={snap}
        mood={mood}
        blink={blink}
        active={active}
        hopClass={hopClass}
        bursts={bursts}
        onPoke={poke}
        kind={kind}
        onKind={setKind}
        log={(ml) => log(ml)}
      />
      <TodayList bridge={bridge} snap={snap} go={go} />
    </div>
  );
}
