// Every sound is synthesised here; there are no sound files. A page keeps one
// audio context, created on first use and suspended 1.5 s after the last sound
// so an idle page holds no running audio. After 30 s without a sound the
// context is closed, so the engine lets its audio pipeline go; the next sound
// makes a new one.
import type { DrankPayload, StateSnapshot } from "./types";

export interface Tone {
  /** Offset from the sound's start, in seconds. */
  at: number;
  wave: OscillatorType;
  f0: number;
  f1: number;
  duration: number;
  peak: number;
}

const t = (at: number, wave: OscillatorType, f0: number, f1: number, duration: number, peak: number): Tone => ({
  at,
  wave,
  f0,
  f1,
  duration,
  peak,
});

export const SOUND_TONES = {
  drink: [t(0, "sine", 260, 520, 0.09, 0.12), t(0.08, "sine", 320, 700, 0.09, 0.1), t(0.16, "sine", 420, 980, 0.12, 0.09)],
  remind: [t(0, "sine", 520, 300, 0.16, 0.07)],
  goal: [523, 659, 784, 1047].map((f, i) => t(i * 0.09, "triangle", f, 1.01 * f, 0.16, 0.07)),
  poke: [t(0, "triangle", 180, 420, 0.18, 0.08)],
  tick: [t(0, "triangle", 1500, 1250, 0.035, 0.035)],
  land: [t(0, "sine", 420, 300, 0.09, 0.07), t(0.05, "triangle", 880, 760, 0.06, 0.025)],
  pet: [t(0, "triangle", 880, 1180, 0.07, 0.06), t(0.09, "triangle", 980, 1320, 0.08, 0.05)],
} satisfies Record<string, Tone[]>;

export type SoundName = keyof typeof SOUND_TONES;

const SUSPEND_AFTER_MS = 1500;
export const CLOSE_AFTER_MS = 30_000;
const LEAD_S = 0.02;

let context: AudioContext | undefined;
let suspendTimer: ReturnType<typeof setTimeout> | undefined;
let closeTimer: ReturnType<typeof setTimeout> | undefined;

/** Lets the page's context go; a sound after this makes a new one. */
function closeContext(): void {
  closeTimer = undefined;
  const ctx = context;
  context = undefined;
  clearTimeout(suspendTimer);
  suspendTimer = undefined;
  try {
    ctx?.close().catch(() => undefined);
  } catch {
    // an engine without close() keeps it; nothing else to do
  }
}

function audioContext(): AudioContext | undefined {
  if (context) return context;
  try {
    const Ctor =
      window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Ctor) return undefined;
    context = new Ctor();
  } catch {
    context = undefined; // refused: the next sound tries again
  }
  return context;
}

export function tone(ctx: BaseAudioContext, start: number, note: Omit<Tone, "at">): void {
  const osc = ctx.createOscillator();
  osc.type = note.wave;
  osc.frequency.setValueAtTime(note.f0, start);
  osc.frequency.exponentialRampToValueAtTime(note.f1, start + note.duration);
  const gain = ctx.createGain();
  gain.gain.setValueAtTime(0.0001, start);
  gain.gain.exponentialRampToValueAtTime(note.peak, start + 0.015);
  gain.gain.exponentialRampToValueAtTime(0.0001, start + note.duration);
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.start(start);
  osc.stop(start + note.duration + 0.02);
}

export function scheduleTones(ctx: BaseAudioContext, start: number, tones: readonly Tone[]): void {
  for (const note of tones) tone(ctx, start + note.at, note);
}

/** Plays one sound; any failure of the audio system is swallowed. */
export function playSound(schedule: (ctx: BaseAudioContext, start: number) => void): void {
  const ctx = audioContext();
  if (!ctx) return;
  clearTimeout(suspendTimer);
  suspendTimer = undefined;
  clearTimeout(closeTimer);
  closeTimer = setTimeout(closeContext, CLOSE_AFTER_MS);
  const go = () => {
    if (ctx !== context) return; // closed while resuming
    try {
      schedule(ctx, ctx.currentTime + LEAD_S);
    } catch {
      return;
    }
    clearTimeout(suspendTimer);
    suspendTimer = setTimeout(() => {
      suspendTimer = undefined;
      ctx.suspend().catch(() => undefined);
    }, SUSPEND_AFTER_MS);
    clearTimeout(closeTimer);
    closeTimer = setTimeout(closeContext, CLOSE_AFTER_MS);
  };
  if (ctx.state === "suspended") {
    let resumed: Promise<void>;
    try {
      resumed = ctx.resume();
    } catch {
      return;
    }
    resumed.then(go, () => undefined);
  } else {
    go();
  }
}

const play = (name: SoundName) => () => playSound((ctx, start) => scheduleTones(ctx, start, SOUND_TONES[name]));

export const soundDrink = play("drink");
export const soundRemind = play("remind");
export const soundGoal = play("goal");
export const soundPoke = play("poke");
export const soundTick = play("tick");
export const soundLand = play("land");
export const soundPet = play("pet");

export type SoundPage = "dashboard" | "island" | "pet";

/**
 * Whether a page may sound now. Sounds are opt-in; the companions also keep
 * quiet during a call, even for the user's own clicks.
 */
export function soundsAllowed(page: SoundPage, snapshot: StateSnapshot | undefined): boolean {
  if (!snapshot || snapshot.settings.sounds !== true) return false;
  return page === "dashboard" || snapshot.quiet !== "call";
}

/** Plays sound on page when the page may sound now. */
export function playOn(page: SoundPage, snapshot: StateSnapshot | undefined, sound: () => void): void {
  if (soundsAllowed(page, snapshot)) sound();
}

// Each drink sounds once, through the page nearest to where it was logged: a
// drink from the tray or the shortcut sounds through the island.
const DRANK_SOURCES: Record<SoundPage, readonly string[]> = {
  dashboard: ["dashboard"],
  island: ["island", "hotkey", "tray"],
  pet: ["pet"],
};

export const GOAL_FANFARE_DELAY_MS = 420;

/** The chirp for a drink (and the fanfare 420 ms later when it crossed the goal). */
export function playDrankSounds(
  page: SoundPage,
  snapshot: StateSnapshot | undefined,
  drank: DrankPayload,
): void {
  if (!soundsAllowed(page, snapshot) || !DRANK_SOURCES[page].includes(drank.source)) return;
  soundDrink();
  if (drank.crossedGoal) setTimeout(soundGoal, GOAL_FANFARE_DELAY_MS);
}
