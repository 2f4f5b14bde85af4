import { act, fireEvent, screen } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { HOME_PRESETS, PET_NAMES, randomName, suggest } from "../../src/dashboard/onboardingModel";
import { previewScene, type SceneInput } from "../../src/dashboard/OnboardingPreview";
import * as sounds from "../../src/shared/sounds";
import type { Settings } from "../../src/shared/types";
import { formatClock } from "../../src/shared/format";
import limits from "../fixtures/core-limits.json";
import { openDashboard, typeTime } from "./dashboardHarness";
import { settings, snapshot } from "./fixtures";

afterEach(() => window.history.replaceState(null, "", "/"));

const fresh = (patch: Partial<Settings> = {}) => snapshot({ entries: [], intakeMl: 0, progress: 0 }, { onboarded: false, ...patch });
const key = (k: string, init: KeyboardEventInit = {}, target: Element | Window = window) =>
  act(() => void fireEvent.keyDown(target, { key: k, ...init }));
const title = () => screen.getByRole("heading", { level: 1 }).textContent;
const goalShown = () => document.querySelector(".flow-value")?.textContent;

describe("suggest", () => {
  it.each([
    [70, "chill", 1900],
    [100, "athlete", 3400],
    [40, "chill", 1200],
    [150, "athlete", 4000],
    [75, "chill", 2050],
    [60, "active", 1950],
  ] as const)("%s kg, %s: %s ml", (kg, activity, ml) => {
    expect(suggest(kg, activity)).toBe(ml);
  });

  it("a random name is never the current one", () => {
    expect(randomName("Pluvo", () => 0)).toBe("Bloop");
    expect(randomName("Bloop", () => 0.9999)).toBe(PET_NAMES.at(-1));
    expect(randomName("Thirsty Thursday", () => 0.9999)).toBe("Glugglug");
  });
});

describe("the preview's scene", () => {
  const base: SceneInput = { step: "meet", home: "both", beat: false, test: "idle", drank: false, name: "Pip" };
  it.each<[Partial<SceneInput>, string | undefined, string | undefined, string | undefined]>([
    [{}, "collapsed", "happy wave hi! i'm pip.", undefined],
    [{ step: "goal", beat: true }, "expanded", "happy", undefined],
    [{ step: "day", beat: true }, "peek", "happy", undefined],
    [{ step: "day", home: "pet" }, undefined, "thirsty offer psst… sip break?", undefined],
    [{ step: "day", home: "tucked" }, undefined, undefined, "out remind"],
    [{ step: "home", test: "sent", home: "island", beat: false }, "collapsed", undefined, undefined],
    [{ step: "home", test: "done" }, "toast", "drinking", undefined],
    [{ step: "home", home: "tucked", beat: true }, undefined, undefined, "out quick"],
    [{ step: "home", home: "tucked", test: "done", beat: true }, undefined, undefined, "in quick"],
    [{ step: "keys", drank: true }, "toast", "drinking", undefined],
    [{ step: "keys" }, "collapsed", "happy", undefined],
    [{ step: "keys", home: "tucked", beat: true }, undefined, undefined, "out quick hint"],
  ])("%o: island %s, pet %s, tucked %s", (patch, island, pet, peek) => {
    const s = previewScene({ ...base, ...patch });
    expect(s.island).toBe(island);
    expect(s.pet && [s.pet.mood, s.pet.pose, s.pet.bubble].filter(Boolean).join(" ")).toBe(pet);
    expect(s.peek && [s.peek.out ? "out" : "in", s.peek.mode, s.peek.hint ? "hint" : ""].filter(Boolean).join(" ")).toBe(peek);
  });
});

describe("the welcome flow", () => {
  it("opens on the intro, which Enter ends; Escape does nothing there", async () => {
    await openDashboard(fresh());
    expect(screen.getByRole("button", { name: "Hello! Continue" })).toBeTruthy();
    await key("Escape");
    expect(screen.getByRole("button", { name: "Hello! Continue" })).toBeTruthy();
    await key("Enter");
    expect(title()).toBe("Meet Pluvo.");
  });

  it("the intro ends by itself after 3.2 s", async () => {
    vi.useFakeTimers();
    await openDashboard(fresh());
    await act(() => void vi.advanceTimersByTime(3199));
    expect(screen.queryByRole("button", { name: "Hello! Continue" })).not.toBeNull();
    await act(() => void vi.advanceTimersByTime(1));
    expect(title()).toBe("Meet Pluvo.");
  });

  it("?step=home skips the intro and starts at the home step", async () => {
    await openDashboard(fresh(), "?step=home");
    expect(title()).toBe("Where should Pluvo live?");
    expect(document.querySelector('.flow-dot[aria-current="step"]')?.getAttribute("aria-label")).toBe("Step 4 of 5, current");
  });

  it("a first run proposes 1900 ml; More then Heavier lets the suggestion take over again", async () => {
    await openDashboard(fresh(), "?step=goal");
    expect(goalShown()).toBe("1.9 L");
    fireEvent.click(screen.getByRole("button", { name: "More daily goal" }));
    expect(goalShown()).toBe("2.2 L");
    fireEvent.click(screen.getByRole("button", { name: "Heavier" }));
    expect(goalShown()).toBe("2.1 L"); // 75 kg sitting: 2050 ml
    fireEvent.click(screen.getByRole("radio", { name: "Very active" }));
    expect(goalShown()).toBe("2.8 L"); // 75 kg very active: 2725, rounded to 2750
  });

  // Each press says the value it leaves; the buttons around the goal name it. [unit, presses, said last]
  it.each<[Settings["unit"], string[], string]>([
    ["ml", ["More daily goal"], "Daily goal 2.2 L"],
    ["ml", ["Less daily goal"], "Daily goal 1.7 L"],
    ["ml", ["Lighter"], "65 kg. Daily goal 1.8 L"],
    ["ml", ["Heavier"], "75 kg. Daily goal 2.1 L"],
    ["oz", ["Lighter"], "143 lb. Daily goal 59 oz"],
    ["ml", Array<string>(20).fill("Less daily goal"), "Daily goal 1 L"],
  ])("the goal step in %s: %o says %s", async (unit, presses, said) => {
    await openDashboard(fresh({ unit }), "?step=goal");
    const region = document.querySelector("[data-spoken]")!;
    let before: Element | null = null;
    for (const name of presses) {
      fireEvent.click(screen.getByRole("button", { name }));
      // Every press is a new element, even with the same words: WebKitGTK reports only additions.
      expect(region.firstElementChild).not.toBe(before);
      before = region.firstElementChild;
    }
    expect(region.textContent).toBe(said);
  });

  // The hint follows the shortcut's routing, as Settings' does. [home, the step's words]
  it.each([
    ["island", "Press your shortcut in any app to open the island: pick the drink and amount, then press it again to log."],
    ["both", "Press your shortcut in any app to open the island: pick the drink and amount, then press it again to log."],
    ["tucked", "Your shortcut opens the quick log at the edge: pick the drink and amount, then press it again to log."],
    ["pet", "Press your shortcut in any app to log 250 ml of water right away."],
  ] as const)("the keys step with the home %s says what the shortcut does", async (home, hint) => {
    await openDashboard(fresh(HOME_PRESETS[home]), "?step=keys");
    expect(document.querySelector(".flow-text")?.textContent).toBe(hint);
  });

  it("the step dots say which step is current and which are done", async () => {
    await openDashboard(fresh(), "?step=day");
    expect([...document.querySelectorAll(".flow-dot")].map((d) => d.getAttribute("aria-label"))).toEqual([
      "Step 1 of 5, done",
      "Step 2 of 5, done",
      "Step 3 of 5, current",
      "Step 4 of 5",
      "Step 5 of 5",
    ]);
  });

  it("a replay keeps the stored goal until weight or activity change", async () => {
    const o = await openDashboard(snapshot({}, { goalMl: 2600 }), "?step=goal");
    await o.push(snapshot({}, { goalMl: 2600, onboarded: false }));
    expect(goalShown()).toBe("2.6 L");
    await key("Enter");
    expect(o.sent().at(-1)).toMatchObject({ goalMl: 2600 });
    await key("Escape");
    fireEvent.click(screen.getByRole("button", { name: "Lighter" }));
    expect(goalShown()).toBe("1.8 L"); // 65 kg sitting: 1755, rounded to 1750
  });

  it.each<[string, boolean, number]>([
    ["a replay keeps the stored goal", true, 2600],
    ["a first run takes the suggestion", false, 1900],
  ])("Skip setup: %s", async (_name, used, goalMl) => {
    const o = await openDashboard(used ? snapshot({ goalDays: 3 }, { goalMl: 2600, onboarded: false }) : fresh({ goalMl: 2600 }), "?step=meet");
    fireEvent.click(screen.getByRole("button", { name: "Skip setup" }));
    expect(o.sent().at(-1)).toMatchObject({ goalMl, onboarded: true });
  });

  it("a store with drinks counts as a replay even in a fresh window", async () => {
    await openDashboard(snapshot({ goalDays: 3 }, { goalMl: 2600, onboarded: false }), "?step=goal");
    expect(goalShown()).toBe("2.6 L");
  });

  it("a skin on the meet step sends the suggested goal and the name as typed", async () => {
    const o = await openDashboard(fresh(), "?step=meet");
    fireEvent.input(screen.getByLabelText("Name"), { target: { value: " Bo " } });
    fireEvent.click(screen.getByRole("button", { name: "Berry" }));
    expect(o.sent()).toEqual([{ ...fresh().settings, goalMl: 1900, petName: " Bo ", skin: "berry" }]);
  });

  it("sends the latest settings with only the flow's own edits, so changes made meanwhile stay", async () => {
    const o = await openDashboard(fresh(), "?step=meet");
    fireEvent.input(screen.getByLabelText("Name"), { target: { value: "Pip" } });
    // Meanwhile: the tray hides the island, the pet is dragged, the news is marked seen.
    const later = fresh({ showIsland: false, petSpot: 0.3, petSide: "left", seenVersion: "0.5.8" });
    await o.push(later);
    fireEvent.click(screen.getByRole("button", { name: "Skip setup" }));
    expect(o.sent()).toEqual([{ ...later.settings, goalMl: 1900, petName: "Pip", onboarded: true }]);
  });

  it("clearing the name disables Continue and Enter; leaving the meet step stores the trimmed name", async () => {
    const o = await openDashboard(fresh(), "?step=meet");
    const name = screen.getByLabelText("Name");
    fireEvent.input(name, { target: { value: "  " } });
    expect((screen.getByRole("button", { name: "Continue" }) as HTMLButtonElement).disabled).toBe(true);
    await key("Enter", {}, name);
    expect(title()).toBe("Meet Pluvo.");
    fireEvent.input(name, { target: { value: "  Dewey " } });
    await key("Enter", {}, name);
    expect(title()).toBe("A goal you'll actually hit.");
    expect(o.sent().at(-1)).toMatchObject({ petName: "Dewey" });
  });

  it("Escape moves back, but not from a text field; Shift+Enter does not move on", async () => {
    await openDashboard(fresh(), "?step=day");
    await key("Enter", { shiftKey: true });
    expect(title()).toBe("Nudges that know your day.");
    await key("Escape", {}, screen.getByLabelText("From"));
    expect(title()).toBe("Nudges that know your day.");
    await key("Escape");
    expect(title()).toBe("A goal you'll actually hit.");
    fireEvent.click(screen.getByRole("button", { name: "Back" }));
    expect(title()).toBe("Meet Pluvo.");
    expect(screen.queryByRole("button", { name: "Back" })).toBeNull();
  });

  it("the day step stores Until 00:00 as the end of the day", async () => {
    const o = await openDashboard(fresh(), "?step=day");
    typeTime(screen.getByLabelText("Until"), "0000");
    expect(o.sent().at(-1)).toMatchObject({ workEndMin: 1440 });
  });

  // Shown as the core stores them (fixtures/core-limits.json holds the core's rule), so the
  // flow never ends with a day the user did not see. From 09:00 to 18:00 at first.
  // A time moved says so, in words a screen reader reads out.
  it.each([
    ["an end before the start moves to the shortest span after it", "Until", "0730", 540, 540 + limits.workSpanMin, "Until is now 09:30, 30 minutes after From."],
    ["a start past the end pushes the end to the shortest span", "From", "1800", 1080, 1080 + limits.workSpanMin, "Until is now 18:30, 30 minutes after From."],
    [
      "a start after the latest is the latest",
      "From",
      "2350",
      limits.workStartMaxMin,
      limits.workStartMaxMin + limits.workSpanMin,
      "From is now 23:00, the latest start. Until is now 23:30, 30 minutes after From.",
    ],
  ])("the day step: %s", async (_, label, typed, start, end, said) => {
    const o = await openDashboard(fresh(), "?step=day");
    typeTime(screen.getByLabelText(label), typed);
    expect(o.sent().at(-1)).toMatchObject({ workStartMin: start, workEndMin: end });
    const shown = (l: string) => (screen.getByLabelText(l) as HTMLInputElement).value;
    expect([shown("From"), shown("Until")]).toEqual([start, end].map((m) => formatClock(m)));
    expect(document.querySelector("[data-spoken]")?.textContent).toBe(said);
    await key("Enter");
    await key("Enter");
    await key("Enter");
    expect(o.sent().at(-1)).toMatchObject({ onboarded: true, workStartMin: start, workEndMin: end });
  });

  // Enter activates the focused button or control; anywhere else in a step it moves on.
  // [where focus is (a button's name, or a field's label; none: the page), step, title after, sent]
  it.each<[string, string | null, string, string, Partial<Settings> | null]>([
    ["Back", "Back", "goal", "Meet Pluvo.", null],
    ["Skip setup", "Skip setup", "goal", "A goal you'll actually hit.", { onboarded: true }],
    ["More", "More daily goal", "goal", "A goal you'll actually hit.", null],
    ["the page", null, "goal", "Nudges that know your day.", { goalMl: 1900 }],
    ["the name field", "Name", "meet", "A goal you'll actually hit.", { petName: "Pluvo" }],
    ["the From field", "From", "day", "Where should Pluvo live?", null],
  ])("Enter on %s", async (_, target, step, after, sent) => {
    const o = await openDashboard(fresh(), `?step=${step}`);
    const el = target === null ? document.body : (screen.queryByRole("button", { name: target }) ?? screen.getByLabelText(target));
    act(() => el.focus());
    await key("Enter", {}, el);
    // A focused button is activated by the browser itself, as Enter does there.
    if (el.tagName === "BUTTON") act(() => void fireEvent.click(el));
    expect(title()).toBe(after);
    if (sent) expect(o.sent().at(-1)).toMatchObject(sent);
    if (target === "More daily goal") expect(goalShown()).toBe("2.2 L");
  });

  it("a new step is read from its heading: focus goes there, and to the name on the first step", async () => {
    await openDashboard(fresh(), "?step=meet");
    expect(document.activeElement).toBe(screen.getByLabelText("Name"));
    for (const step of ["A goal you'll actually hit.", "Nudges that know your day.", "Where should Pluvo live?"]) {
      await key("Enter");
      expect(document.activeElement).toBe(screen.getByRole("heading", { level: 1, name: step }));
    }
    await key("Escape");
    expect(document.activeElement?.textContent).toBe("Nudges that know your day.");
  });

  it("after Start using Pluvo, focus starts on the dashboard's heading", async () => {
    const o = await openDashboard(fresh(), "?step=keys");
    fireEvent.click(screen.getByRole("button", { name: "Start using Pluvo" }));
    await o.push(snapshot({}, { onboarded: true }));
    expect(document.activeElement).toBe(screen.getByRole("heading", { level: 1 }));
    expect(document.activeElement?.closest(".shell")).not.toBeNull();
  });

  it("the day buttons are named by their days, as in Settings", async () => {
    await openDashboard(fresh(), "?step=day");
    const days = [...document.querySelectorAll(".days button")];
    expect(days.map((b) => `${b.getAttribute("aria-label")} ${b.textContent}`)).toEqual(
      ["Mon M", "Tue T", "Wed W", "Thu T", "Fri F", "Sat S", "Sun S"],
    );
  });

  it.each([
    ["Top", { showIsland: true, showPet: false, petPeek: false }, "A small island at the top"],
    ["Desktop", { showIsland: false, showPet: true }, "On your desktop, walking along the taskbar"],
    ["Tucked away", { showIsland: false, showPet: false, petPeek: true, petHandle: true }, "Pluvo hides at the edge"],
  ])("choosing the home %s sends its preset", async (choice, preset, text) => {
    const o = await openDashboard(fresh({ petHandle: false }), "?step=home");
    fireEvent.click(screen.getByRole("radio", { name: choice }));
    expect(o.sent().at(-1)).toEqual({ ...fresh({ petHandle: false }).settings, goalMl: 1900, ...preset });
    await o.push(fresh({ petHandle: false, ...preset }));
    expect(document.querySelector(".flow-text")?.textContent).toContain(text);
  });

  it("the test reminder is answered by a drink: it says so and plays the fanfare 380 ms later", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const goal = vi.spyOn(sounds, "soundGoal").mockImplementation(() => undefined);
    const o = await openDashboard(fresh({ sounds: true }), "?step=home");
    fireEvent.click(screen.getByRole("button", { name: "Send a test reminder" }));
    expect(o.t.calls.some((c) => c.cmd === "test_reminder")).toBe(true);
    expect(screen.getByText("Look at the top of your screen ↑")).toBeTruthy();
    await act(() => o.t.emit("pluvo:drank", { ml: 250, crossedGoal: false, kind: "water", source: "island" }));
    expect(screen.getByText("That's the whole trick.")).toBeTruthy();
    expect(screen.getByText("Logged")).toBeTruthy();
    await act(() => void vi.advanceTimersByTime(379));
    expect(goal).not.toHaveBeenCalled();
    await act(() => void vi.advanceTimersByTime(1));
    expect(goal).toHaveBeenCalledTimes(1);
  });

  it("the keys step notices a drink, keeps a saved shortcut and finishes with onboarded on", async () => {
    const o = await openDashboard(fresh(), "?step=keys");
    await act(() => o.t.emit("pluvo:drank", { ml: 250, crossedGoal: false, kind: "water", source: "hotkey" }));
    expect(title()).toBe("Got it. One more glass down.");
    fireEvent.click(screen.getByRole("button", { name: "Change" }));
    await key("KeyP", { code: "KeyP", ctrlKey: true, altKey: true });
    await o.flush();
    expect(o.t.calls.find((c) => c.cmd === "set_shortcut")?.args).toEqual({ keys: "Control+Alt+KeyP" });
    fireEvent.click(screen.getByRole("button", { name: "Start using Pluvo" }));
    expect(o.sent()).toEqual([{ ...settings({ onboarded: false }), goalMl: 1900, shortcut: "Control+Alt+KeyP", onboarded: true }]);
  });

  it("leaves the flow for the dashboard once the core stores onboarded", async () => {
    const o = await openDashboard(fresh(), "?step=keys");
    await key("Enter");
    expect(o.sent().at(-1)).toMatchObject({ onboarded: true });
    await o.push(snapshot());
    expect(screen.getByRole("group", { name: "Add a drink" })).toBeTruthy();
  });
});
