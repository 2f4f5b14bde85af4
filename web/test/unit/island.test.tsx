import { act, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { Island } from "../../src/island/Island";
import type { IslandModel } from "../../src/island/model";
import { metaLine } from "../../src/island/views";
import { createBridge } from "../../src/shared/bridge";
import type { Settings, StateSnapshot } from "../../src/shared/types";
import { deferred, FakeTransport, type Call } from "./fakeTransport";
import { islandLayouts, snapshot } from "./fixtures";

vi.mock("../../src/shared/sounds", async (importOriginal) => {
  const real = await importOriginal<typeof import("../../src/shared/sounds")>();
  return { ...real, soundRemind: vi.fn(), soundPoke: vi.fn() };
});
const sounds = await import("../../src/shared/sounds");

const { top: TOP, left: LEFT } = islandLayouts;

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));
/** Lets answers, renders and effects that are due now run through. */
const settle = async () => {
  await advance(0);
  await advance(0);
};

interface Setup {
  t: FakeTransport;
  snap: StateSnapshot;
  /** The state the island draws. */
  shown(): string;
  /** The states sent with island_mode, in order. */
  modes(): unknown[];
  emit(event: string, payload?: unknown): Promise<void>;
}

async function setup(
  patch: Partial<StateSnapshot> = {},
  settings: Partial<Settings> = {},
  answer?: (c: Call) => Promise<unknown> | undefined,
): Promise<Setup> {
  vi.useFakeTimers();
  const t = new FakeTransport();
  const snap = snapshot({ layout: TOP, ...patch }, { sounds: true, ...settings });
  t.answer = (c) => answer?.(c) ?? Promise.resolve(c.cmd === "get_state" ? snap : null);
  const { container } = render(<Island bridge={createBridge(t)} />);
  await settle();
  return {
    t,
    snap,
    shown: () => /mode-(\w+)/.exec(container.querySelector(".isl")?.className ?? "")?.[1] ?? "none",
    modes: () => t.calls.filter((c) => c.cmd === "island_mode").map((c) => c.args.mode),
    emit: async (event, payload = null) => {
      await act(() => t.emit(event, payload));
      await settle();
    },
  };
}

const peek = (level = 1) => ({ level, bubble: false, side: false, test: false, hello: false });

beforeEach(() => {
  vi.mocked(sounds.soundRemind).mockClear();
});

describe("changing state", () => {
  it.each([
    ["expanded", "pluvo:hover", true],
    ["peek", "pluvo:drank", { ml: 250, crossedGoal: false, kind: "water", source: "pet" }],
  ])("announces a larger state (%s) and draws it only once the core answered", async (mode, event, payload) => {
    const answer = deferred<unknown>();
    const s = await setup({}, {}, (c) => (c.cmd === "island_mode" ? answer.promise : undefined));
    await s.emit(event, payload);
    expect(s.modes()).toEqual([mode]);
    expect(s.shown()).toBe("collapsed");
    await act(async () => answer.resolve(null));
    await settle();
    expect(s.shown()).toBe(mode);
  });

  it("draws a smaller state at once and announces it 386 ms later", async () => {
    const s = await setup();
    await s.emit("pluvo:hover", true);
    await s.emit("pluvo:hover", false);
    await advance(450);
    expect(s.shown()).toBe("collapsed");
    await advance(385);
    expect(s.modes()).toEqual(["expanded"]);
    await advance(1);
    expect(s.modes()).toEqual(["expanded", "collapsed"]);
  });

  it("drops the pending shrink when the island grows again within 386 ms", async () => {
    const s = await setup();
    await s.emit("pluvo:hover", true);
    await s.emit("pluvo:hover", false);
    await advance(450 + 200);
    await s.emit("pluvo:hover", true);
    await advance(1000);
    expect(s.modes()).toEqual(["expanded", "expanded"]);
    expect(s.shown()).toBe("expanded");
  });

  it("is not stuck when the core refuses a state: the next ask for it goes through", async () => {
    let refuse = true;
    const s = await setup({}, {}, (c) => {
      if (c.cmd !== "island_mode") return undefined;
      if (refuse) {
        refuse = false;
        return Promise.reject("no island window");
      }
      return Promise.resolve(null);
    });
    await s.emit("pluvo:peek", peek());
    expect(s.shown()).toBe("collapsed");
    await s.emit("pluvo:peek", peek());
    expect(s.modes()).toEqual(["expanded", "expanded"]);
    expect(s.shown()).toBe("expanded");
  });
});

describe("the open panel's names", () => {
  it("the log button begins with its words, and the stepper names the drink and says the amount it chose", async () => {
    const s = await setup();
    await s.emit("pluvo:hover", true);
    expect(screen.getByRole("button", { name: "Cheers! Add 150 ml of water" })).toBeTruthy();
    await act(() => void screen.getByRole("radio", { name: "Tea" }).click());
    await act(() => void screen.getByRole("button", { name: "More tea" }).click());
    expect(screen.getByRole("button", { name: "Cheers! Add 200 ml of tea" })).toBeTruthy();
    expect(document.querySelector("[data-spoken]")?.textContent).toBe("200 ml of tea");
    // The desktop's reader hears it too, through the core, as the page's own line.
    expect(s.t.calls.filter((c) => c.cmd === "announce").map((c) => c.args)).toContainEqual({
      text: "200 ml of tea",
      shared: false,
    });
  });
});

describe("reminders, drinks and the shortcut", () => {
  it("the shortcut opens the panel, then logs the amount in use and closes 2300 ms later", async () => {
    const s = await setup();
    await s.emit("pluvo:hotkey");
    expect(s.shown()).toBe("expanded");
    expect(screen.getByText("Ctrl + Alt + W again adds 150 ml")).toBeTruthy();
    await s.emit("pluvo:hotkey");
    expect(s.t.calls.filter((c) => c.cmd === "log_drink").map((c) => c.args)).toEqual([
      { ml: 150, kind: "water", source: "island" },
    ]);
    await advance(2299);
    expect(s.shown()).toBe("expanded");
    await advance(1);
    expect(s.shown()).toBe("collapsed");
  });

  it("a reminder while the panel is open changes nothing and plays no sound", async () => {
    const s = await setup();
    await s.emit("pluvo:hover", true);
    await s.emit("pluvo:peek", peek(3));
    expect(screen.queryByRole("button", { name: "Later" })).toBeNull();
    expect(screen.getByRole("button", { name: "Open Pluvo" })).toBeTruthy();
    expect(sounds.soundRemind).not.toHaveBeenCalled();
    expect(s.modes()).toEqual(["expanded"]);
  });

  it("a reminder opens the panel with its nudge, sounds once and closes after 8 s with a pulsing ring", async () => {
    const s = await setup({}, {}, undefined);
    await s.emit("pluvo:peek", peek(3));
    expect(screen.getByRole("button", { name: "Later" })).toBeTruthy();
    expect(screen.getByText(/last nudge|stop asking/)).toBeTruthy();
    expect(screen.getByText("About 100 ml behind pace")).toBeTruthy();
    expect(sounds.soundRemind).toHaveBeenCalledTimes(1);
    await advance(8000);
    expect(s.shown()).toBe("collapsed");
    expect(document.querySelector(".isl-content.in .isl-ring.pulse")).not.toBeNull();
    await advance(3600);
    expect(document.querySelector(".isl-ring.pulse")).toBeNull();
  });

  it("two drinks 1 s apart: the second toast replaces the first and restarts its close", async () => {
    const s = await setup();
    await s.emit("pluvo:drank", { ml: 250, crossedGoal: false, kind: "water", source: "tray" });
    expect(s.shown()).toBe("peek");
    await advance(1000);
    await s.emit("pluvo:drank", { ml: 100, crossedGoal: false, kind: "tea", source: "tray" });
    expect(document.querySelector(".isl-content.in")?.textContent).toContain("+100 ml tea");
    await advance(2299);
    expect(s.shown()).toBe("peek");
    await advance(1);
    expect(s.shown()).toBe("collapsed");
  });

  it.each([
    [false, 2300],
    [true, 4200],
  ])("a toast for a drink that crossed the goal (%s) closes after %i ms", async (crossedGoal, ms) => {
    const s = await setup();
    await s.emit("pluvo:drank", { ml: 250, crossedGoal, kind: "water", source: "island" });
    await advance(ms - 1);
    expect(s.shown()).toBe("peek");
    await advance(1);
    expect(s.shown()).toBe("collapsed");
  });

  it("a drink while the panel is open shows no toast", async () => {
    const s = await setup();
    await s.emit("pluvo:hover", true);
    await s.emit("pluvo:drank", { ml: 250, crossedGoal: false, kind: "water", source: "tray" });
    expect(s.shown()).toBe("expanded");
  });

  it("opens the release news once and tells the core it was seen", async () => {
    const s = await setup({ newsAt: "island" });
    expect(s.shown()).toBe("expanded");
    expect(screen.getByText("New in Pluvo")).toBeTruthy();
    await s.emit("pluvo:state", { ...s.snap, newsAt: "island", intakeMl: 600 });
    expect(s.t.calls.filter((c) => c.cmd === "news_seen")).toHaveLength(1);
    await advance(16000);
    expect(s.shown()).toBe("collapsed");
  });

  it("a demo holds the island open: hover changes and drinks no longer move it", async () => {
    const s = await setup();
    await s.emit("pluvo:demo", "expanded");
    await s.emit("pluvo:hover", true);
    await s.emit("pluvo:hover", false);
    await s.emit("pluvo:drank", { ml: 250, crossedGoal: false, kind: "water", source: "tray" });
    await advance(5000);
    expect(s.shown()).toBe("expanded");
  });
});

describe("near and carry", () => {
  it.each([
    [TOP, "196px", "6px"],
    [LEFT, "6px", "100px"],
  ])("near turns the collapsed bar into a 6 px sliver (%#) and lingers 350 ms", async (layout, w, h) => {
    const s = await setup({ layout });
    const bar = () => document.querySelector<HTMLElement>(".isl")!.style;
    await s.emit("pluvo:near", true);
    expect([bar().width, bar().height]).toEqual([w, h]);
    await s.emit("pluvo:near", false);
    await advance(349);
    expect([bar().width, bar().height]).toEqual([w, h]);
    await advance(1);
    expect(bar().width).toBe(`${layout.collapsed.w}px`);
    expect(bar().height).toBe(`${layout.collapsed.h}px`);
  });

  it("the carry overlay follows the payload and its end collapses the island", async () => {
    const s = await setup();
    await s.emit("pluvo:hover", true);
    await s.emit("pluvo:carry", { x: 300, y: 140, side: "left" });
    expect(screen.getByTestId("carry")).toBeTruthy();
    expect(document.querySelector(".isl-mark-left.on")).not.toBeNull();
    expect(document.querySelector<HTMLElement>(".isl-float")!.style.left).toBe("300px");
    await s.emit("pluvo:carry", null);
    expect(screen.queryByTestId("carry")).toBeNull();
    expect(s.shown()).toBe("collapsed");
    await advance(386);
    expect(s.modes().at(-1)).toBe("collapsed");
  });
});

describe("the panel's meta line", () => {
  const NOW = 1_741_090_000;
  const base = { preview: false, asking: false, hotkey: false, amount: 250, kind: "tea" } as const;
  it.each([
    ["previewing", { ...base, preview: true, asking: true }, {}, "750 ml after this tea"],
    ["asking, behind", { ...base, asking: true, hotkey: true }, {}, "About 100 ml behind pace"],
    ["asking, on pace", { ...base, asking: true }, { shortfallMl: 0 }, "Quick sip to stay on pace"],
    ["opened by the shortcut", { ...base, hotkey: true }, {}, "Ctrl + Alt + W again adds 250 ml"],
    ["a next reminder", base, { nextReminderAt: NOW + 1500 }, " Next nudge in 25 min"],
    ["a next reminder while quiet", base, { nextReminderAt: NOW + 1500, quiet: "snoozed", progress: 1 }, "All done for today"],
    ["quiet", base, { quiet: "meeting" }, "In a meeting"],
    ["nothing else", base, {}, "No more nudges today"],
  ] as const)("%s", (_name, model, patch, text) => {
    const snap = snapshot(patch as Partial<StateSnapshot>);
    expect(metaLine(model as unknown as IslandModel, snap, NOW).text).toBe(text);
  });
});
