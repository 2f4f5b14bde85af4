import type { Settings, StateSnapshot } from "../shared/types";

export type Activity = "chill" | "active" | "athlete";
export const ACTIVITIES: readonly (readonly [Activity, string])[] = [
  ["chill", "Sitting"],
  ["active", "Active"],
  ["athlete", "Very active"],
];
const EXTRA: Record<Activity, number> = { chill: 0, active: 350, athlete: 700 };

/** A friendly daily goal from body weight and activity, in 50 ml steps. */
export function suggest(kg: number, activity: Activity): number {
  return Math.round(Math.min(4000, Math.max(1200, kg * 27 + EXTRA[activity])) / 50) * 50;
}

export const GOAL_MIN = 1000;
export const GOAL_MAX = 4500;
export const GOAL_STEP = 250;
export const WEIGHT_MIN = 40;
export const WEIGHT_MAX = 150;
export const WEIGHT_STEP = 5;
export const INTERVALS = [30, 45, 60, 90] as const;

/** The core's rule for the active hours: a start by 23:00 at the latest, and an end at least
 * 30 minutes after it (an end before the start is moved there), 24:00 at the latest. */
export const WORK_START_MAX = 1380;
export const WORK_SPAN_MIN = 30;
export function storedHours(start: number, end: number): Pick<Settings, "workStartMin" | "workEndMin"> {
  const workStartMin = Math.min(start, WORK_START_MAX);
  return { workStartMin, workEndMin: Math.min(1440, Math.max(workStartMin + WORK_SPAN_MIN, end)) };
}

export type Home = "both" | "pet" | "tucked" | "island" | "none";

export function homeOf(s: Pick<Settings, "showPet" | "showIsland" | "petPeek">): Home {
  if (s.showPet && s.showIsland) return "both";
  if (s.showPet) return "pet";
  if (s.petPeek) return "tucked";
  if (s.showIsland) return "island";
  return "none";
}

export const HOME_PRESETS: Record<Exclude<Home, "none">, Partial<Settings>> = {
  island: { showIsland: true, showPet: false, petPeek: false },
  pet: { showIsland: false, showPet: true },
  both: { showIsland: true, showPet: true },
  tucked: { showIsland: false, showPet: false, petPeek: true, petHandle: true },
};

export const PET_NAMES: readonly string[] = [
  "Pluvo", "Bloop", "Glug", "Dewey", "Pip", "Sippy", "Drizzle", "Bubbles", "Splash", "Kappa", "Puddle", "Mizu",
  "Captain Gulp", "Hydro Homie", "Sir Splashington", "Professor Splash", "Lil Sip", "Agent H2O", "H2Whoa",
  "Wave Dave", "Bubble Trouble", "Sip Sip Hooray", "Lady Hydrate", "Sipsy Daisy", "Captain Hydrate",
  "Hydro the Hero", "Puddles McGee", "Mr. Wobbles", "Drippy", "Sippity", "Quench", "Slushy", "Fizz", "Noodle",
  "Pickle", "Waffles", "Gargles", "Ripple", "Sprinkles", "Dribble", "Monsoon", "Droplet", "Wobble", "Splishy",
  "Sloshy", "Burble", "Tadpole", "Dew Drop", "Mister Mist", "Rainy", "Pondy", "Glugglug", "Thirsty Thursday",
];

/** A name from the list, never the current one. */
export function randomName(current: string, random: () => number = Math.random): string {
  const pool = PET_NAMES.filter((n) => n !== current);
  return pool[Math.min(pool.length - 1, Math.floor(random() * pool.length))]!;
}

export const shownName = (name: string): string => name.trim() || "Pluvo";

/**
 * Whether the flow is a replay over a store that was used before: the user
 * asked for it from the dashboard, or the snapshot shows drinks or streaks.
 */
export function looksUsed(snap: StateSnapshot): boolean {
  return (
    snap.entries.length > 0 ||
    snap.bestStreak > 0 ||
    snap.goalDays > 0 ||
    snap.week.some((d) => d.intakeMl > 0)
  );
}

/**
 * What the flow sends: the core's latest settings with only the fields the
 * flow edited laid over them, so a change made meanwhile elsewhere (a tray
 * toggle, a drag of the island or the pet, the seen release version) stays.
 */
export const flowSettings = (latest: Settings, edits: Partial<Settings>): Settings => ({ ...latest, ...edits });
