import type { JSX } from "preact";
import type { Settings } from "../shared/types";
import { BuddyHero } from "./buddy/BuddyHero";
import { HomeCard } from "./buddy/HomeCard";
import { FlavourCard, HatCard } from "./buddy/WardrobeCards";
import type { PageProps } from "./Shell";

const ignore = () => undefined;

export function Buddy({ bridge, snap, active }: PageProps): JSX.Element {
  const s = snap.settings;
  const set = (patch: Partial<Settings>) => void bridge.updateSettings({ ...s, ...patch }).catch(ignore);
  const progress = { bestStreak: Math.max(snap.bestStreak, snap.streak), goalDays: snap.goalDays };

  return (
    <div class="page buddy">
      <header class="page-head">
        <div>
          <h1 class="page-title">Buddy</h1>
          <div class="page-sub">Name it, dress it up, and choose where it lives</div>
        </div>
      </header>
      <BuddyHero settings={s} progress={snap.progress} active={active} set={set} />
      <FlavourCard settings={s} progress={progress} set={set} />
      <HatCard settings={s} progress={progress} set={set} />
      <HomeCard bridge={bridge} settings={s} set={set} />
    </div>
  );
}
