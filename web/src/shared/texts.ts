import type { Mood, Quiet } from "./types";

export function moodLine(mood: Mood, progress: number): string {
  switch (mood) {
    case "thirsty":
      return "A little parched…";
    case "drinking":
      return "Pluuuvo!";
    case "sleepy":
      return "Snoozing. Wake me when you're back.";
    case "celebrating":
      return "Goal reached! You're glowing.";
    case "happy":
      return progress >= 1 ? "Full and fabulous." : "Feeling fresh.";
    default:
      return progress > 0 ? "Sipping along nicely." : "Ready when you are.";
  }
}

const QUIET_LABELS: Record<Quiet, string> = {
  snoozed: "Snoozed",
  meeting: "In a meeting",
  paused: "Paused for today",
  fullscreen: "Quiet during full screen",
  call: "Quiet during your call",
  away: "You're away",
  locked: "Screen locked",
  offhours: "Off hours",
};

/** The label for a quiet reason; undefined when there is none (or it is unknown). */
export function quietLabel(quiet: Quiet | null | undefined): string | undefined {
  if (!quiet || !Object.prototype.hasOwnProperty.call(QUIET_LABELS, quiet)) return undefined;
  return QUIET_LABELS[quiet];
}

const NUDGE_LINES: readonly (readonly string[])[] = [
  [
    "Psst… sip break?",
    "My straw's feeling a bit dry.",
    "Little sip? I'll do a happy dance.",
    "Water o'clock! Just a few sips.",
  ],
  ["Still a tad parched over here…", "One glass and I'm bouncy again.", "*dramatic straw droop*"],
  ["Okay, last nudge, promise. Sip?", "I'll stop asking. But… water?"],
];

const REMINDER_TITLES = [
  "Hydrate time!",
  "Sip break?",
  "Water o'clock!",
  "Drink up, friend!",
  "Psst… hydrate!",
  "Thirsty? Me too.",
];

const pick = <T,>(list: readonly T[], seed: number): T => {
  const n = list.length;
  const i = Math.trunc(Number.isFinite(seed) ? seed : 0);
  return list[((i % n) + n) % n]!;
};

export function nudgeLine(level: number, seed: number): string {
  const l = Math.min(3, Math.max(1, Math.trunc(level) || 1));
  return pick(NUDGE_LINES[l - 1]!, seed);
}

export function reminderTitle(seed: number): string {
  return pick(REMINDER_TITLES, seed);
}

/** The next wording seed: grows by 1 plus a random 0..2 at every reminder shown. */
export function nextSeed(seed: number, random: () => number = Math.random): number {
  return seed + 1 + Math.floor(random() * 3);
}

/** Who starts a packaged Pluvo at sign-in, and where that is turned off, in the words of the user's desktop. */
export function packagedLogin(platform: string): { hint: string; setBy: string } {
  return platform === "windows"
    ? { hint: "Windows starts Pluvo when you sign in. Turn it off in Settings › Apps › Startup.", setBy: "Set by Windows" }
    : {
        hint: "Your desktop starts Pluvo when you sign in. Turn it off in its settings for startup or background apps.",
        setBy: "Set by your desktop",
      };
}
