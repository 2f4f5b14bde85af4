import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DrankPayload } from "../../src/shared/types";
import { snapshot } from "./fixtures";

type Sounds = typeof import("../../src/shared/sounds");

interface Osc {
  type: string;
  freq: [string, number, number][];
  gain: [string, number, number][];
  start?: number;
  stop?: number;
}

/** Records what the page schedules instead of making sound. */
class SpyAudioContext {
  static instances: SpyAudioContext[] = [];
  static failCreate = false;
  static failResume = false;
  state: "suspended" | "running" = "suspended";
  currentTime = 10;
  destination = {};
  oscillators: Osc[] = [];
  suspends = 0;
  closed = false;
  constructor() {
    if (SpyAudioContext.failCreate) throw new Error("no audio device");
    SpyAudioContext.instances.push(this);
  }
  resume() {
    if (SpyAudioContext.failResume) return Promise.reject(new Error("not allowed"));
    this.state = "running";
    return Promise.resolve();
  }
  suspend() {
    this.suspends++;
    this.state = "suspended";
    return Promise.resolve();
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
  private param(log: [string, number, number][]) {
    return {
      setValueAtTime: (v: number, t: number) => log.push(["set", v, t]),
      exponentialRampToValueAtTime: (v: number, t: number) => log.push(["ramp", v, t]),
    };
  }
  createOscillator() {
    const o: Osc = { type: "", freq: [], gain: [] };
    this.oscillators.push(o);
    return {
      set type(v: string) {
        o.type = v;
      },
      frequency: this.param(o.freq),
      connect: (g: { osc?: Osc; log?: [string, number, number][] }) => {
        g.osc = o;
        o.gain = g.log!;
      },
      start: (t: number) => (o.start = t),
      stop: (t: number) => (o.stop = t),
    };
  }
  createGain() {
    const log: [string, number, number][] = [];
    return { gain: this.param(log), log, connect: () => undefined } as { gain: unknown; log?: typeof log; osc?: Osc; connect: () => void };
  }
}

let S: Sounds;
const ctx = () => SpyAudioContext.instances[0]!;
const flush = () => vi.advanceTimersByTimeAsync(0);
const at = (kind: string, value: number, time: number) => [kind, value, expect.closeTo(time, 9)];
/** The first frequency of each oscillator scheduled so far: enough to tell the sounds apart. */
const played = () => ctx()?.oscillators.map((o) => `${o.type} ${o.freq[0]![1]}`) ?? [];

beforeEach(async () => {
  vi.useFakeTimers();
  SpyAudioContext.instances = [];
  SpyAudioContext.failCreate = false;
  SpyAudioContext.failResume = false;
  vi.stubGlobal("AudioContext", SpyAudioContext);
  vi.resetModules();
  S = await import("../../src/shared/sounds");
});
afterEach(() => vi.unstubAllGlobals());

describe("tones", () => {
  it("schedules the drink chirp's three sweeps with their envelopes, 20 ms ahead", async () => {
    S.soundDrink();
    await flush();
    const o = ctx().oscillators;
    expect(o.map((x) => x.type)).toEqual(["sine", "sine", "sine"]);
    expect(o.map((x) => x.freq)).toEqual([
      [at("set", 260, 10.02), at("ramp", 520, 10.11)],
      [at("set", 320, 10.1), at("ramp", 700, 10.19)],
      [at("set", 420, 10.18), at("ramp", 980, 10.3)],
    ]);
    expect(o[0]!.gain).toEqual([at("set", 0.0001, 10.02), at("ramp", 0.12, 10.035), at("ramp", 0.0001, 10.11)]);
    expect(o[2]!.start).toBeCloseTo(10.18, 9);
    expect(o[2]!.stop).toBeCloseTo(10.32, 9);
  });

  it.each<[keyof Sounds, string[]]>([
    ["soundRemind", ["sine 520"]],
    ["soundGoal", ["triangle 523", "triangle 659", "triangle 784", "triangle 1047"]],
    ["soundPoke", ["triangle 180"]],
    ["soundTick", ["triangle 1500"]],
    ["soundLand", ["sine 420", "triangle 880"]],
    ["soundPet", ["triangle 880", "triangle 980"]],
  ])("%s plays %j", async (name, notes) => {
    (S[name] as () => void)();
    await flush();
    expect(played()).toEqual(notes);
  });
});

describe("the audio context", () => {
  it("is suspended 1.5 s after the last sound; a second sound cancels the first's suspend", async () => {
    S.soundTick();
    await flush();
    await vi.advanceTimersByTimeAsync(1000);
    S.soundTick();
    await flush();
    await vi.advanceTimersByTimeAsync(1499);
    expect(ctx().suspends).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(ctx().suspends).toBe(1);
    expect(SpyAudioContext.instances).toHaveLength(1);
    expect(played()).toHaveLength(2);
  });

  it("is closed 30 s after the last sound, and the next sound plays through a new one", async () => {
    S.soundTick();
    await flush();
    await vi.advanceTimersByTimeAsync(20_000);
    S.soundPoke();
    await flush();
    await vi.advanceTimersByTimeAsync(29_999);
    expect(ctx().closed).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(ctx().closed).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
    S.soundDrink();
    await flush();
    expect(SpyAudioContext.instances).toHaveLength(2);
    const fresh = SpyAudioContext.instances[1]!;
    expect(fresh.closed).toBe(false);
    expect(fresh.oscillators.map((o) => `${o.type} ${o.freq[0]![1]}`)).toEqual(["sine 260", "sine 320", "sine 420"]);
  });

  it("stays silent when the web view refuses a context, and tries again next time", async () => {
    SpyAudioContext.failCreate = true;
    expect(() => S.soundPoke()).not.toThrow();
    SpyAudioContext.failCreate = false;
    S.soundPoke();
    await flush();
    expect(played()).toEqual(["triangle 180"]);
  });

  it("skips a sound whose context will not resume", async () => {
    SpyAudioContext.failResume = true;
    S.soundPoke();
    await flush();
    expect(played()).toEqual([]);
  });

  it("stays silent without Web Audio", async () => {
    vi.stubGlobal("AudioContext", undefined);
    vi.resetModules();
    const fresh = await import("../../src/shared/sounds");
    expect(() => fresh.soundGoal()).not.toThrow();
  });
});

describe("who plays what", () => {
  it.each<[string, "dashboard" | "island" | "pet", boolean, string | null, boolean]>([
    ["sounds off", "dashboard", false, null, false],
    ["dashboard", "dashboard", true, null, true],
    ["dashboard during a call", "dashboard", true, "call", true],
    ["island", "island", true, "meeting", true],
    ["island during a call", "island", true, "call", false],
    ["pet during a call", "pet", true, "call", false],
    ["pet, sounds off", "pet", false, null, false],
  ])("%s: allowed %s", (_name, page, sounds, quiet, allowed) => {
    const snap = snapshot({ quiet: quiet as never }, { sounds });
    expect(S.soundsAllowed(page, snap)).toBe(allowed);
  });

  const chirp = ["sine 260", "sine 320", "sine 420"];
  const fanfare = ["triangle 523", "triangle 659", "triangle 784", "triangle 1047"];
  it.each<["dashboard" | "island" | "pet", string, boolean, string[]]>([
    ["island", "island", true, [...chirp, ...fanfare]],
    ["island", "hotkey", false, chirp],
    ["island", "tray", false, chirp],
    ["island", "dashboard", true, []],
    ["dashboard", "island", true, []],
    ["dashboard", "dashboard", true, [...chirp, ...fanfare]],
    ["pet", "pet", false, chirp],
    ["pet", "hotkey", false, []],
  ])("%s page, drink from %s (crossed goal %s)", async (page, source, crossedGoal, notes) => {
    const drank: DrankPayload = { ml: 250, kind: "water", source, crossedGoal };
    S.playDrankSounds(page, snapshot({}, { sounds: true }), drank);
    await flush();
    expect(played()).toEqual(notes.slice(0, 3));
    await vi.advanceTimersByTimeAsync(419);
    expect(played()).toHaveLength(Math.min(notes.length, 3));
    await vi.advanceTimersByTimeAsync(1);
    expect(played()).toEqual(notes);
  });

  it("plays nothing before the first snapshot", () => {
    S.playOn("dashboard", undefined, S.soundPoke);
    expect(SpyAudioContext.instances).toHaveLength(0);
  });
});
