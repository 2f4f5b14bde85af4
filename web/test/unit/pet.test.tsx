import { act, fireEvent, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { menuStatus } from "../../src/pet/cards";
import { Pet } from "../../src/pet/Pet";
import { createBridge } from "../../src/shared/bridge";
import type { Settings, StateSnapshot } from "../../src/shared/types";
import { FakeTransport } from "./fakeTransport";
import { snapshot } from "./fixtures";

vi.mock("../../src/shared/sounds", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../src/shared/sounds")>();
  return { ...real, soundRemind: vi.fn(), soundPet: vi.fn(), soundPoke: vi.fn(), soundTick: vi.fn(), soundLand: vi.fn() };
});
const sounds = await import("../../src/shared/sounds");
vi.mock("../../src/shared/Mascot", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../src/shared/Mascot")>();
  return { ...real, Mascot: vi.fn(real.Mascot) };
});
const { Mascot } = await import("../../src/shared/Mascot");

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
const settle = async () => {
  await advance(0);
  await advance(0);
};

interface Setup {
  t: FakeTransport;
  snap: StateSnapshot;
  emit(event: string, payload?: unknown): Promise<void>;
  cmds(name: string): unknown[];
  card(): string | null;
}

async function setup(patch: Partial<StateSnapshot> = {}, settings: Partial<Settings> = {}): Promise<Setup> {
  vi.useFakeTimers();
  const t = new FakeTransport();
  const snap = snapshot(patch, { sounds: true, ...settings });
  t.answer = (c) => Promise.resolve(c.cmd === "get_state" ? snap : null);
  render(<Pet bridge={createBridge(t)} />);
  await settle();
  return {
    t,
    snap,
    emit: async (event, payload = null) => {
      await act(() => t.emit(event, payload));
      await settle();
    },
    cmds: (name) => t.calls.filter((c) => c.cmd === name).map((c) => c.args),
    card: () => document.querySelector(".pet-card:not(.leaving)")?.getAttribute("data-card") ?? null,
  };
}

type HappyWindow = { happyDOM: { setViewport(size: { width: number; height: number }): void } };
const viewport = (width: number, height: number) => (window as unknown as HappyWindow).happyDOM.setViewport({ width, height });
const pose = (act: string, dir = 1) => ({ act, dir, px: 0 });
const sidePeek = { level: 1, bubble: false, side: true, test: false, hello: false };
const pet = () => screen.getByTestId("pet");
const face = () => document.querySelector(".mascot")?.getAttribute("aria-label");

beforeEach(() => {
  for (const f of [sounds.soundRemind, sounds.soundPet, sounds.soundPoke]) vi.mocked(f).mockClear();
  viewport(300, 330);
});

describe("the walking pet", () => {
  it("asks the core for its pose once it listens", async () => {
    const s = await setup();
    expect(s.cmds("pet_sync")).toHaveLength(1);
  });

  it("rubbing it with eight reversals within 1.2 s rewards once; the next reward needs 4 s", async () => {
    await setup();
    const rub = async (reversals: number) => {
      fireEvent.pointerMove(pet(), { screenX: 100, clientX: 100 });
      for (let i = 0; i <= reversals; i++) {
        await advance(100);
        const x = i % 2 === 0 ? 110 : 100;
        fireEvent.pointerMove(pet(), { screenX: x, clientX: x });
      }
    };
    await rub(8);
    expect(sounds.soundPet).toHaveBeenCalledTimes(1);
    expect(document.querySelectorAll(".pet-hearts span")).toHaveLength(3);
    expect(face()).toBe("Pluvo is happy");
    await advance(2000);
    await rub(4);
    expect(sounds.soundPet).toHaveBeenCalledTimes(1);
    await advance(1300);
    await rub(4);
    expect(sounds.soundPet).toHaveBeenCalledTimes(2);
  });

  it("a hand moving one way while the window follows it, a step behind, is no rubbing", async () => {
    await setup();
    // Carried, the pet's window goes with the pointer: inside it the pointer goes to and fro.
    for (let i = 0; i <= 12; i++) {
      await advance(50);
      fireEvent.pointerMove(pet(), { screenX: 500 + i * 20, clientX: i % 2 === 0 ? 150 : 160 });
    }
    expect(sounds.soundPet).not.toHaveBeenCalled();
    expect(document.querySelectorAll(".pet-hearts span")).toHaveLength(0);
  });

  it.each([
    [4, true],
    [6, false],
  ])("a press that moved %i px pokes: %s", async (px, pokes) => {
    const s = await setup();
    fireEvent.pointerDown(pet(), { button: 0, screenX: 200, screenY: 300 });
    fireEvent.pointerMove(pet(), { screenX: 200 + px, screenY: 300, clientX: 10 });
    fireEvent.click(pet(), { screenX: 200 + px, screenY: 300 });
    await settle();
    expect(s.cmds("pet_grab")).toHaveLength(1);
    expect(face() === "Pluvo is poked").toBe(pokes);
    expect(vi.mocked(sounds.soundPoke).mock.calls.length).toBe(pokes ? 1 : 0);
  });

  it("hovering opens the menu after 380 ms, but not while the pet is busy (dragged, falling, bouncing, hopping, docking); a drag closes it", async () => {
    const s = await setup();
    for (const act of ["drag", "fall", "bounce", "hop", "dock"]) {
      await s.emit("pluvo:pose", pose(act));
      fireEvent.pointerEnter(pet());
      await advance(1000);
      fireEvent.pointerLeave(pet());
      expect(s.card()).toBeNull();
    }
    await s.emit("pluvo:pose", pose("stand"));
    fireEvent.pointerEnter(pet());
    await advance(379);
    expect(s.card()).toBeNull();
    await advance(1);
    expect(s.card()).toBe("menu");
    expect(s.cmds("pet_open")).toEqual([{ open: true }]);
    await s.emit("pluvo:pose", pose("drag"));
    expect(s.card()).toBeNull();
    await advance(170);
    expect(document.querySelector(".pet-card")).toBeNull();
    expect(s.cmds("pet_open")).toEqual([{ open: true }, { open: false }]);
  });

  it.each([
    ["menu", 500],
    ["bubble", 2500],
  ])("the %s closes %i ms after the pointer leaves the pet", async (card, ms) => {
    const s = await setup();
    if (card === "menu") {
      fireEvent.pointerEnter(pet());
      await advance(380);
    } else {
      await s.emit("pluvo:peek", { level: 2, bubble: true, side: false, test: false, hello: false });
      await s.emit("pluvo:pose", pose("offer"));
      fireEvent.pointerEnter(pet());
    }
    expect(s.card()).toBe(card);
    fireEvent.pointerLeave(pet());
    await advance(ms - 1);
    expect(s.card()).toBe(card);
    await advance(1);
    expect(s.card()).toBeNull();
  });

  it.each([
    [300, 330, true],
    [259, 330, false],
    [300, 229, false],
  ])("in a %i x %i window the menu card shows: %s", async (width, height, shows) => {
    viewport(width, height);
    const s = await setup();
    await s.emit("pluvo:demo", "open");
    expect(s.card() === "menu").toBe(shows);
    expect(s.cmds("pet_open")).toEqual([{ open: true }]);
  });

  it("a window one row taller and back (the native repaint after a partial draw) draws nothing again", async () => {
    const s = await setup();
    await s.emit("pluvo:demo", "open");
    vi.mocked(Mascot).mockClear();
    for (const height of [331, 330, 331, 330]) {
      viewport(300, height);
      window.dispatchEvent(new Event("resize"));
      await settle();
    }
    expect(vi.mocked(Mascot)).not.toHaveBeenCalled();
    expect(s.card()).toBe("menu");
    viewport(300, 229);
    window.dispatchEvent(new Event("resize"));
    await settle();
    expect(s.card()).toBeNull();
  });

  // The core changes the window's size and the carry mode one after the other; whichever the
  // page hears of first, the pet stays where it is on the screen: at the feet of the pet's own
  // window, or at the carry point in the window over the work area.
  it.each([
    ["picked up: the carry, then the window", ["carry", "wide"], ["feet", "feet", "carried"]],
    ["picked up: the window, then the carry", ["wide", "carry"], ["feet", "feet", "carried"]],
    ["landing: the window, then the carry's end", ["carry", "wide", "own", "end"], ["feet", "feet", "carried", "feet", "feet"]],
    ["landing: the carry's end, then the window", ["carry", "wide", "end", "own"], ["feet", "feet", "carried", "carried", "feet"]],
  ])("%s", async (_name, steps, expected) => {
    const s = await setup();
    // Carried at (962, 1080): 962 - 44 across and 1080 - 88 down in the window over the work area.
    const where = () => {
      const st = pet().style;
      if (st.bottom === "0px" || st.bottom === "0") return "feet";
      return st.left === "918px" && st.top === "992px" ? "carried" : `${st.left} ${st.top}`;
    };
    const seen = [where()];
    for (const step of steps) {
      if (step === "wide" || step === "own") {
        if (step === "wide") viewport(1920, 1080);
        else viewport(300, 330);
        window.dispatchEvent(new Event("resize"));
        await settle();
      } else {
        await s.emit("pluvo:pet-carry", step === "carry" ? { x: 962, y: 1080, near: 0 } : null);
      }
      seen.push(where());
    }
    expect(seen).toEqual(expected);
  });

  it.each([
    ["the pet reaches the pointer", 3000, true],
    ["the pet never arrives", 7000, false],
  ])("a bubble reminder waits until %s", async (_when, at, offer) => {
    const s = await setup();
    await s.emit("pluvo:peek", { level: 2, bubble: true, side: false, test: false, hello: false });
    await advance(at - 1);
    expect(s.card()).toBeNull();
    if (offer) await s.emit("pluvo:pose", pose("offer"));
    else await advance(1);
    expect(s.card()).toBe("bubble");
    expect(sounds.soundRemind).toHaveBeenCalledTimes(1);
    expect(document.querySelector(".mascot .m-cup")).not.toBeNull();
    await s.emit("pluvo:drank", { ml: 150, crossedGoal: false, kind: "water", source: "pet" });
    expect(s.card()).toBeNull();
  });
});

describe("at the screen edge", () => {
  const tucked = async (edge = "right", along = 112) => {
    const s = await setup({}, { showPet: false, petPeek: true, petSide: "right" });
    await s.emit("pluvo:dock", { edge, along });
    await s.emit("pluvo:pose", pose("tucked"));
    return s;
  };

  it("the tucked pill is named for what a click does and what it shows", async () => {
    await tucked();
    expect(screen.getByRole("button", { name: "Add a drink. 500 ml of 1.5 L today. Drag to move." })).toBeTruthy();
  });

  it.each([
    [186, "after"],
    [187, "before"],
  ])("on the top edge with along %i the lean-out card opens %s the character", async (along, where) => {
    const s = await tucked("top", along);
    await s.emit("pluvo:peek", sidePeek);
    await s.emit("pluvo:pose", pose("side"));
    const left = parseFloat(document.querySelector<HTMLElement>(".pet-card-side")!.style.left);
    if (where === "after") expect(left).toBe(along + 52);
    else expect(left + 236).toBe(along - 52);
  });

  it("the shortcut leans the pet out to ask; pressed again it logs the chosen drink and the pet retreats", async () => {
    const s = await tucked();
    await s.emit("pluvo:hotkey");
    await s.emit("pluvo:pose", pose("side"));
    expect(screen.getByText("What are you having?")).toBeTruthy();
    expect(screen.getByText("again to add it")).toBeTruthy();
    await s.emit("pluvo:hotkey");
    expect(s.cmds("log_drink")).toEqual([{ ml: 150, kind: "tea", source: "pet" }]);
    await s.emit("pluvo:drank", { ml: 150, crossedGoal: false, kind: "tea", source: "pet" });
    expect(s.cmds("pet_retreat")).toHaveLength(1);
  });

  it("a drink logged on the island ends a lean-out with the drinking face", async () => {
    const s = await tucked();
    await s.emit("pluvo:peek", sidePeek);
    await s.emit("pluvo:pose", pose("side"));
    expect(face()).toBe("Pluvo is thirsty");
    await s.emit("pluvo:drank", { ml: 250, crossedGoal: false, kind: "water", source: "island" });
    expect(s.cmds("pet_retreat")).toHaveLength(1);
    expect(face()).toBe("Pluvo is drinking");
    await s.emit("pluvo:pose", pose("sideout"));
    await advance(340);
    expect(document.querySelector(".pet-card-side:not(.leaving)")).toBeNull();
  });

  it.each([
    [{ ...sidePeek, test: true, hello: true }, 6000],
    [sidePeek, 15000],
  ])("a lean-out retreats by itself unless hovered (%#)", async (payload, ms) => {
    const s = await tucked();
    await s.emit("pluvo:peek", payload);
    await s.emit("pluvo:pose", pose("side"));
    await advance(ms - 1);
    expect(s.cmds("pet_retreat")).toHaveLength(0);
    await advance(1);
    expect(s.cmds("pet_retreat")).toHaveLength(1);
  });

  it("a click on the pill leans the pet out to log; it drops the card when the pet did not come out", async () => {
    const s = await tucked();
    const pill = screen.getByRole("button", { name: /^Add a drink/ });
    fireEvent.pointerDown(pill, { button: 0, screenX: 10, screenY: 10 });
    fireEvent.click(pill, { screenX: 10, screenY: 10 });
    await settle();
    expect(s.cmds("pet_grab")).toHaveLength(1);
    expect(s.cmds("pet_peek")).toHaveLength(1);
    await advance(700);
    expect(s.cmds("pet_open").at(-1)).toEqual({ open: true });
    await advance(170);
    expect(s.cmds("pet_open").at(-1)).toEqual({ open: false });
  });

  it("the dragged pill ticks when its target edge changes and lands with a sound", async () => {
    const s = await tucked();
    await s.emit("pluvo:pose", pose("handle"));
    for (const edge of ["right", "right", "top", "top", "left"]) {
      await s.emit("pluvo:handle", { x: 50, y: 60, edge, along: 300 });
    }
    expect(sounds.soundTick).toHaveBeenCalledTimes(2);
    expect(document.querySelector(".peek-rail-left.on")).not.toBeNull();
    await s.emit("pluvo:pose", pose("tucked"));
    expect(sounds.soundLand).toHaveBeenCalledTimes(1);
  });
});

describe("the menu card's status", () => {
  const NOW = 1_741_090_000;
  // A Tuesday at 20:00, after the active hours of a Monday-to-Friday week.
  const evening = new Date(2025, 2, 4, 20, 0);
  it.each([
    ["held", { quiet: "snoozed", nextReminderAt: NOW + 600 }, "Reminders on hold"],
    ["off hours with a next reminder", { quiet: "offhours", nextReminderAt: NOW + 600 }, "Next nudge in 10 min"],
    ["goal reached in the active hours", { progress: 1 }, "Goal done. I'm full!"],
    ["no more reminders in the active hours", {}, "No more nudges today"],
    ["outside the active hours", { inWorkHours: false, quiet: "offhours" }, "Back tomorrow at"],
  ] as const)("%s", (_name, patch, text) => {
    expect(menuStatus(snapshot(patch as Partial<StateSnapshot>), NOW, evening)).toContain(text);
  });
});
