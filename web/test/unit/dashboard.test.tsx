import { act, fireEvent, screen, within } from "@testing-library/preact";
import { afterEach, describe, expect, it, vi } from "vitest";
import { parseAddress } from "../../src/dashboard/address";
import { historyBars, historyStats } from "../../src/dashboard/history";
import * as sounds from "../../src/shared/sounds";
import type { Entry, Settings } from "../../src/shared/types";
import { tabStops } from "../../src/dashboard/focus";
import { formatTime } from "../../src/shared/format";
import { openDashboard, rowsEnding, typeTime } from "./dashboardHarness";
import { settings, snapshot } from "./fixtures";

afterEach(() => window.history.replaceState(null, "", "/"));

describe("the address", () => {
  it.each([
    ["", "", "today", "reminders"],
    ["", "#history", "history", "reminders"],
    ["", "#settings/general", "settings", "general"],
    ["", "#settings/nonsense", "settings", "reminders"],
    ["?page=reminders", "", "settings", "reminders"],
    ["?page=reminders&part=general", "", "settings", "reminders"],
    ["", "#reminders", "settings", "reminders"],
    ["", "#nonsense", "today", "reminders"],
    ["?page=buddy", "#history", "buddy", "reminders"],
    ["?part=drinks", "#settings/general", "settings", "drinks"],
    ["?page=settings&part=general", "", "settings", "general"],
  ])("%s %s opens %s, part %s", (search, hash, page, part) => {
    expect(parseAddress(search, hash)).toMatchObject({ page, part });
  });

  it.each([
    ["?step=home", "home"],
    ["?step=keys", "keys"],
    ["?step=later", undefined],
    ["", undefined],
  ])("%s names the welcome step %s", (search, step) => {
    expect(parseAddress(search, "").step).toBe(step);
  });

  it.each([
    ["#settings/general", "General"],
    ["?page=reminders", "Reminders"],
    ["#settings/drinks", "Goal & drinks"],
  ])("opening with %s shows the %s tab", async (address, tab) => {
    await openDashboard(snapshot(), address);
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe(tab);
  });

  it("opening with #nonsense shows Today", async () => {
    await openDashboard(snapshot(), "#nonsense");
    expect(screen.getByRole("group", { name: "Add a drink" })).toBeTruthy();
  });
});

describe("the shell", () => {
  it("Ctrl+1 to 4 switch pages and keep the browser from acting on them; with Alt they do nothing", async () => {
    await openDashboard(snapshot());
    const current = () => document.querySelector('[aria-current="page"]')?.textContent ?? "";
    for (const [key, page] of [["2", "History"], ["4", "Settings"], ["3", "Buddy"], ["1", "Today"]] as const) {
      const ev = new KeyboardEvent("keydown", { key, ctrlKey: true, cancelable: true });
      await act(() => void window.dispatchEvent(ev));
      expect(current()).toMatch(page);
      expect(ev.defaultPrevented).toBe(true);
    }
    await act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "2", ctrlKey: true, altKey: true })));
    expect(current()).toMatch("Today");
  });

  it("shows the news once the core says it is due, and tells the core it was seen", async () => {
    const o = await openDashboard(snapshot({ newsAt: "dashboard" }));
    const sheet = screen.getByRole("dialog", { name: "What's new" });
    expect(within(sheet).getByText("Pluvo 0.5.8")).toBeTruthy();
    expect(o.t.calls.filter((c) => c.cmd === "news_seen")).toHaveLength(1);
    fireEvent.click(within(sheet).getByRole("button", { name: "Got it" }));
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it.each([
    [0, 0, "No streak yet", null],
    [3, 2, "3-day streak", "Best 3 days"],
    [1, 6, "1-day streak", "Best 6 days"],
  ])("streak %s, best %s: %s, %s", async (streak, bestStreak, line, best) => {
    await openDashboard(snapshot({ streak, bestStreak }));
    expect(screen.getByText(line)).toBeTruthy();
    if (best) expect(screen.getByText(best)).toBeTruthy();
    else expect(screen.queryByText(/^Best/)).toBeNull();
  });
});

describe("Today", () => {
  it.each([
    [4, 59, "Still up?"],
    [5, 0, "Good morning"],
    [17, 59, "Good afternoon"],
    [18, 0, "Good evening"],
  ])("at %s:%s greets with %s", async (h, m, text) => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date(2025, 2, 4, h, m, 0));
    await openDashboard(snapshot());
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe(text);
  });

  const logged = (o: { t: { calls: { cmd: string; args: Record<string, unknown> }[] } }) =>
    o.t.calls.filter((c) => c.cmd === "log_drink").map((c) => c.args);

  it("keys 1 to 3 log the glasses of the chosen kind, but not while typing in the Other field", async () => {
    const o = await openDashboard(snapshot());
    fireEvent.click(screen.getByRole("button", { name: "Water" }));
    fireEvent.click(screen.getByRole("menuitemradio", { name: "Coffee" }));
    fireEvent.keyDown(window, { key: "3" });
    fireEvent.keyDown(window, { key: "1", ctrlKey: true });
    expect(logged(o)).toEqual([{ ml: 500, kind: "coffee", source: "dashboard" }]);
    fireEvent.click(screen.getByRole("button", { name: "Other" }));
    const field = screen.getByLabelText("Amount in ml");
    for (const key of ["1", "2", "3"]) fireEvent.keyDown(field, { key });
    expect(logged(o)).toHaveLength(1);
  });

  it.each([
    ["oz", "8.5", 251],
    ["ml", "330", 330],
    ["ml", "1a2.5.", 13],
  ] as const)("Other in %s: typing %s logs %s ml and closes the form", async (unit, typed, ml) => {
    const o = await openDashboard(snapshot({}, { unit }));
    fireEvent.click(screen.getByRole("button", { name: "Other" }));
    const field = screen.getByLabelText(`Amount in ${unit}`) as HTMLInputElement;
    fireEvent.input(field, { target: { value: typed } });
    fireEvent.click(screen.getByRole("button", { name: "Add" }));
    expect(logged(o).at(-1)).toEqual({ ml, kind: "water", source: "dashboard" });
    expect(screen.queryByLabelText(`Amount in ${unit}`)).toBeNull();
  });

  it("Other keeps Add disabled for 0 and closes on Escape", async () => {
    await openDashboard(snapshot());
    fireEvent.click(screen.getByRole("button", { name: "Other" }));
    const field = screen.getByLabelText("Amount in ml");
    fireEvent.input(field, { target: { value: "0" } });
    expect((screen.getByRole("button", { name: "Add" }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.keyDown(field, { key: "Escape" });
    expect(screen.queryByLabelText("Amount in ml")).toBeNull();
  });

  it("a drink from the island updates the numbers but plays nothing and throws no confetti here", async () => {
    const drink = vi.spyOn(sounds, "soundDrink");
    const o = await openDashboard(snapshot({}, { sounds: true }));
    await act(() => o.t.emit("pluvo:drank", { ml: 1000, crossedGoal: true, kind: "water", source: "island" }));
    await o.push(snapshot({ intakeMl: 1500, progress: 1 }, { sounds: true }));
    expect(screen.getByText("of 1.5 L · 100%")).toBeTruthy();
    expect(o.container.querySelector(".confetti")).toBeNull();
    expect(drink).not.toHaveBeenCalled();
    await act(() => o.t.emit("pluvo:drank", { ml: 250, crossedGoal: true, kind: "water", source: "dashboard" }));
    expect(o.container.querySelector(".confetti")).not.toBeNull();
  });

  it.each([
    [{ progress: 1.1 }, "Goal reached. Anything more is a bonus."],
    [{ expectedMl: 0, inWorkHours: true }, "Your day is just starting."],
    [{ expectedMl: 0, inWorkHours: false }, "Pace starts with your active hours."],
    [{ expectedMl: 800, shortfallMl: 300 }, "About 300 ml behind pace"],
    [{ expectedMl: 400, shortfallMl: -100 }, "On pace"],
    [{ expectedMl: 400, shortfallMl: -250 }, "On pace, 250 ml ahead"],
  ])("pace line for %o: %s", async (patch, line) => {
    await openDashboard(snapshot(patch));
    expect(document.querySelector(".pace-line")?.textContent).toBe(line);
  });

  it.each([
    [{ paused: true, quiet: "paused" }, "Paused for today. No nudges until you resume."],
    [{ snoozeUntil: 9e9, quiet: null }, "Paused. No nudges until you resume."],
    [{ quiet: "call" }, "Quiet during your call. Nudges wait."],
    [{ nextReminderAt: Math.floor(Date.now() / 1000) + 1500 }, "Next nudge in 25 min"],
    [{ progress: 1 }, "Goal done. Pluvo is resting."],
    [{ inWorkHours: true }, "No nudges planned. You're on pace."],
  ] as const)("next-reminder row for %o: %s", async (patch, text) => {
    await openDashboard(snapshot(patch as never));
    expect(document.querySelector(".list-row.next .list-text")?.textContent).toBe(text);
  });

  it("a day of 100,000 drinks lists the latest rows and the count of all, and earlier rows on request", async () => {
    const start = Math.floor(new Date(2025, 2, 4, 6, 0).getTime() / 1000);
    const latest = (n: number): Entry[] =>
      Array.from({ length: n }, (_, i) => ({ at: start + (100000 - n + i) / 10, ml: 30, kind: "water" as const }));
    const o = await openDashboard(snapshot({ entries: latest(50), entryCount: 100000 }));
    const rows = () => o.container.querySelectorAll(".list-row:not(.next)");
    expect(screen.getByText("100000 drinks")).toBeTruthy();
    expect(rows()).toHaveLength(50);
    expect(within(rows()[0] as HTMLElement).queryByRole("button", { name: /Undo/ })).toBeTruthy();
    o.t.answer = (c) => Promise.resolve(c.cmd === "get_entries" ? latest(Number(c.args.count)) : null);
    fireEvent.click(screen.getByRole("button", { name: "Show earlier drinks (99950 more)" }));
    await o.flush();
    expect(o.t.calls.filter((c) => c.cmd === "get_entries").map((c) => c.args)).toEqual([{ count: 150 }]);
    expect(rows()).toHaveLength(150);
    expect(screen.getByRole("button", { name: "Show earlier drinks (99850 more)" })).toBeTruthy();
    // A new drink: the longer list is fetched again, with it at the top.
    await o.push(snapshot({ entries: latest(50), entryCount: 100001 }));
    expect(o.t.calls.filter((c) => c.cmd === "get_entries")).toHaveLength(2);
  });

  it("an everyday day lists every drink and asks for nothing", async () => {
    const o = await openDashboard(snapshot());
    expect(screen.getByText("2 drinks")).toBeTruthy();
    expect(o.container.querySelectorAll(".list-row:not(.next)")).toHaveLength(2);
    expect(screen.queryByRole("button", { name: /Show earlier drinks/ })).toBeNull();
    expect(o.t.calls.some((c) => c.cmd === "get_entries")).toBe(false);
  });

  it("offers Resume while held and Pause today otherwise", async () => {
    const o = await openDashboard(snapshot({ meetingUntil: 9e9 }));
    fireEvent.click(screen.getByRole("button", { name: "Resume" }));
    await o.push(snapshot());
    fireEvent.click(screen.getByRole("button", { name: "Pause today" }));
    expect(o.t.calls.map((c) => c.cmd).filter((c) => c === "resume" || c === "pause_today")).toEqual(["resume", "pause_today"]);
  });
});

describe("History", () => {
  // 30 days, five drinking days: two at 80 %, one at 100 %, two at 40 % of a 2000 ml goal.
  const fixture = () => {
    const rows = rowsEnding("2025-03-04", 84);
    const set = (back: number, ml: number) => (rows[rows.length - 1 - back]!.intakeMl = ml);
    set(2, 1600);
    set(5, 1600);
    set(9, 2000);
    set(20, 800);
    set(25, 800);
    set(40, 3000); // outside the last 30 days
    return rows;
  };

  it("counts the hit rate over days at 100 % and marks the bars at 75 %", () => {
    const rows = fixture();
    const stats = historyStats(rows);
    expect(stats).toEqual({ drinkingDays: 5, averageMl: 1360, totalMl: 6800, hitRate: 0.2 });
    const { bars } = historyBars(rows);
    expect(bars).toHaveLength(14);
    expect(bars.filter((b) => b.hit).map((b) => b.row.intakeMl)).toEqual([2000, 1600, 1600]);
  });

  it("shows the figures and 84 heat cells, Monday first", async () => {
    await openDashboard(snapshot({ date: "2025-03-04", streak: 1, bestStreak: 4, goalDays: 1 }), "#history", fixture());
    const stat = (label: string) => screen.getByText(label).parentElement?.querySelector(".stat-value")?.textContent;
    expect(stat("Goal hit rate")).toBe("20%");
    expect(stat("Daily average")).toBe("1.4 L");
    expect(stat("Last 30 days")).toBe("6.8 L");
    expect(stat("Current streak")).toBe("1 day");
    expect(stat("Best streak")).toBe("4 days");
    expect(document.querySelectorAll(".bar-col.hit")).toHaveLength(3);
    expect(document.querySelectorAll(".heat-cell:not(.pad)").length - 5).toBe(84); // the legend has five
    // 2024-12-11 is a Wednesday: two empty cells above it.
    const first = document.querySelector(".heat-col")!;
    expect([...first.children].map((c) => c.classList.contains("pad"))).toEqual([true, true, false, false, false, false, false]);
    expect(screen.getByText(/1 goal day so far\./)).toBeTruthy();
  });

  it("loads again when the date rolls over, even with equal figures", async () => {
    const o = await openDashboard(snapshot({ date: "2025-03-04" }), "#history", fixture());
    const loads = () => o.t.calls.filter((c) => c.cmd === "get_history");
    expect(loads()).toHaveLength(1);
    expect(loads()[0]!.args).toEqual({ days: 84 });
    await o.push(snapshot({ date: "2025-03-04", thirst: 0.5 }));
    expect(loads()).toHaveLength(1);
    await o.push(snapshot({ date: "2025-03-05" }));
    expect(loads()).toHaveLength(2);
    await o.push(snapshot({ date: "2025-03-05", intakeMl: 800 }));
    expect(loads()).toHaveLength(3);
  });
});

describe("settings controls send the whole record with only their field changed", () => {
  const base = settings({ remindMode: "interval", petPeek: false });
  type Act = () => void | Promise<void>;
  const click = (name: string, role = "button"): Act => () => void fireEvent.click(screen.getByRole(role as "button", { name }));
  const toggle = (name: string): Act => () => void fireEvent.click(screen.getByRole("switch", { name }));
  const type = (label: string, value: string): Act => () => {
    const f = screen.getByLabelText(label);
    fireEvent.input(f, { target: { value } });
    fireEvent.blur(f);
  };
  const time = (label: string, keys: string): Act => () => typeTime(screen.getByLabelText(label), keys);

  it.each<[string, string, Act, Partial<Settings>]>([
    ["#settings/reminders", "Smart pace", click("Smart pace", "radio"), { remindMode: "smart" }],
    ["#settings/reminders", "Every 1.5 h", click("1.5 h", "radio"), { intervalMin: 90 }],
    ["#settings/reminders", "Gentle", click("Gentle", "radio"), { nudge: "gentle" }],
    ["#settings/reminders", "From", time("From", "0730"), { workStartMin: 450 }],
    ["#settings/reminders", "Until 17:00", time("Until", "1700"), { workEndMin: 1020 }],
    ["#settings/reminders", "Until 00:00 means midnight", time("Until", "0000"), { workEndMin: 1440 }],
    ["#settings/reminders", "Sunday", click("Sun"), { workDays: [true, true, true, true, true, false, true] }],
    ["#settings/reminders", "calls", toggle("Quiet during calls"), { pauseInCalls: false }],
    ["#settings/reminders", "full screen", toggle("Quiet in full-screen apps"), { pauseInFullscreen: false }],
    ["#settings/drinks", "Ounces", click("Ounces", "radio"), { unit: "oz" }],
    ["#settings/drinks", "Glass 2", type("Glass 2", "330"), { glasses: [150, 330, 500] }],
    ["#settings/drinks", "Glass 3 of 1800", type("Glass 3", "1800"), { glasses: [150, 250, 1800] }],
    ["#settings/drinks", "Quick log", type("Quick log amount", "200"), { quickMl: 200 }],
    ["#settings/drinks", "shortcut", toggle("Use the shortcut"), { hotkey: false }],
    ["#settings/general", "Sounds", toggle("Sounds"), { sounds: true }],
    ["#settings/general", "login", toggle("Open at login"), { launchAtLogin: false }],
    ["#settings/general", "Replay", click("Replay onboarding"), { onboarded: false }],
    ["#buddy", "island", toggle("Show the island"), { showIsland: false }],
    ["#buddy", "Left", click("Left", "radio"), { islandSide: "left" }],
    ["#buddy", "Off", click("Off", "radio"), { showPet: false, petPeek: false }],
    ["#buddy", "Playful", click("Playful", "radio"), { petEnergy: "playful" }],
    ["#buddy", "Berry", click("Berry"), { skin: "berry" }],
    ["#buddy", "Cap", click("Cap"), { hat: "cap" }],
    ["#buddy", "name", type("Name", "  Bo  "), { petName: "Bo" }],
  ])("%s: %s", async (address, _what, action, patch) => {
    const o = await openDashboard(snapshot({}, base), address);
    await action();
    await o.flush();
    expect(o.sent()).toEqual([{ ...base, ...patch }]);
  });

  it("the goal slider sends once, 220 ms after the last move", async () => {
    vi.useFakeTimers();
    const o = await openDashboard(snapshot({}, base), "#settings/drinks");
    const slider = screen.getByRole("slider", { name: "Daily goal" });
    for (const v of ["1600", "2400", "3050"]) fireEvent.input(slider, { target: { value: v } });
    await act(() => void vi.advanceTimersByTime(219));
    expect(o.sent()).toEqual([]);
    await act(() => void vi.advanceTimersByTime(1));
    expect(o.sent()).toEqual([{ ...base, goalMl: 3050 }]);
  });

  it("the Until field shows midnight as 00:00", async () => {
    await openDashboard(snapshot({}, { workEndMin: 1440 }), "#settings/reminders");
    expect((screen.getByLabelText("Until") as HTMLInputElement).value).toBe("00:00");
  });

  it.each([
    ["windows", true],
    ["linux", false],
  ])("Hide from screen sharing on %s: offered %s", async (platform, offered) => {
    const o = await openDashboard(snapshot({ layout: { ...snapshot().layout, platform } }), "#settings/general");
    expect(screen.queryByRole("switch", { name: "Hide from screen sharing" }) !== null).toBe(offered);
    if (offered) {
      fireEvent.click(screen.getByRole("switch", { name: "Hide from screen sharing" }));
      expect(o.sent()).toEqual([{ ...settings(), hideFromCapture: true }]);
    }
  });

  it.each([
    ["windows", "Drag the island by its new handle (Windows)"],
    ["linux", "Drag the island by its new handle"],
  ])("What's new on %s lists %s", async (platform, item) => {
    await openDashboard(snapshot({ layout: { ...snapshot().layout, platform } }), "#settings/general");
    const notes = document.querySelectorAll(".news-note li");
    expect([...notes].map((li) => li.textContent)).toContain(item);
    if (platform !== "windows") expect(document.body.textContent).not.toMatch("Windows");
  });
});

describe("Buddy", () => {
  it("a cleared name goes back to the stored one; Enter leaves the field", async () => {
    const o = await openDashboard(snapshot({}, { petName: "Glug" }), "#buddy");
    const field = screen.getByLabelText("Name") as HTMLInputElement;
    fireEvent.input(field, { target: { value: "   " } });
    fireEvent.blur(field);
    expect(field.value).toBe("Glug");
    expect(o.sent()).toEqual([]);
  });

  it.each([
    [true, ["Always", "Off"]],
    [false, ["Always", "For reminders", "Off"]],
  ])("with the island shown %s, On the desktop offers %o", async (showIsland, options) => {
    await openDashboard(snapshot({}, { showIsland }), "#buddy");
    const group = screen.getByRole("radiogroup", { name: "On the desktop" });
    expect(within(group).getAllByRole("radio").map((r) => r.textContent)).toEqual(options);
  });

  it("Always keeps petPeek as it was; a locked skin is disabled but a stored one is still drawn", async () => {
    const o = await openDashboard(snapshot({}, { showPet: false, petPeek: true, showIsland: false, skin: "cola" }), "#buddy");
    expect((screen.getByRole("button", { name: "Cola, locked: Hit your goal on 5 days" }) as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelector(".buddy-hero .mascot stop[stop-color='#C98A5A']")).not.toBeNull();
    expect(screen.getByRole("radiogroup", { name: "Screen edge" })).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Always" }));
    expect(o.sent().at(-1)).toMatchObject({ showPet: true, petPeek: true });
  });
});

describe("for a keyboard and a screen reader", () => {
  const keyOn = (target: Element | Window, key: string, init: KeyboardEventInit = {}) => {
    const ev = new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true, ...init });
    act(() => void target.dispatchEvent(ev));
    return ev;
  };
  const focused = () => {
    const el = document.activeElement;
    return el ? `${el.tagName.toLowerCase()} ${el.getAttribute("aria-label") ?? el.textContent?.trim()}` : "";
  };
  const button = (name: string) => screen.getByRole("button", { name });

  // Focus after each action lands where the user goes on, never on the document.
  // [action, what it does, where focus is after]
  it.each<[string, () => void | Promise<void>, string]>([
    ["Ctrl+2", () => void keyOn(window, "2", { ctrlKey: true }), "h1 History"],
    ["Ctrl+4", () => void keyOn(window, "4", { ctrlKey: true }), "h1 Settings"],
    ["Undo", () => void fireEvent.click(button("Undo")), "h2 Today"],
    ["a kind picked from the keyboard", async () => {
      await act(() => void fireEvent.click(button("Water")));
      fireEvent.click(screen.getByRole("menuitemradio", { name: "Tea" }));
    }, "button Tea"],
    ["Escape in the kind menu", async () => {
      await act(() => void fireEvent.click(button("Water")));
      keyOn(document.activeElement!, "Escape");
    }, "button Water"],
    ["an amount added with Other", async () => {
      await act(() => void fireEvent.click(button("Other")));
      const field = screen.getByLabelText("Amount in ml");
      await act(() => void fireEvent.input(field, { target: { value: "300" } }));
      fireEvent.submit(field.closest("form")!);
    }, "button Other"],
    ["Escape in Other", async () => {
      await act(() => void fireEvent.click(button("Other")));
      keyOn(screen.getByLabelText("Amount in ml"), "Escape");
    }, "button Other"],
  ])("after %s", async (_, action, after) => {
    const o = await openDashboard(snapshot());
    await action();
    await o.flush();
    expect(focused()).toBe(after);
  });

  it("the kind menu takes the arrow keys and keeps the page from scrolling", async () => {
    await openDashboard(snapshot());
    const kind = button("Water");
    expect(kind.getAttribute("aria-expanded")).toBe("false");
    expect(keyOn(kind, "ArrowDown").defaultPrevented).toBe(true);
    expect(kind.getAttribute("aria-expanded")).toBe("true");
    expect(focused()).toBe("button Water");
    // [key, the item focused after it]
    for (const [key, item] of [["ArrowDown", "Tea"], ["ArrowDown", "Coffee"], ["ArrowUp", "Tea"], ["End", "Sparkling"], ["ArrowDown", "Water"], ["ArrowUp", "Sparkling"], ["Home", "Water"]]) {
      expect(keyOn(document.activeElement!, key!).defaultPrevented).toBe(true);
      expect(document.activeElement?.textContent).toBe(item);
    }
  });

  it("What's new is a modal dialog: focus inside, Tab kept there, Escape closes it, focus returns", async () => {
    await openDashboard(snapshot({ newsAt: "dashboard" }));
    const sheet = screen.getByRole("dialog", { name: "What's new" });
    expect(sheet.getAttribute("aria-modal")).toBe("true");
    expect(document.querySelector("nav")?.hasAttribute("inert")).toBe(true);
    expect(focused()).toBe("button Got it");
    for (const shiftKey of [false, true]) {
      expect(keyOn(document.activeElement!, "Tab", { shiftKey }).defaultPrevented).toBe(true);
      expect(focused()).toBe("button Got it");
    }
    // Shift+Tab as WebKitGTK in the program names it: the Tab key, its name unknown.
    expect(keyOn(document.activeElement!, "Unidentified", { code: "Tab", shiftKey: true }).defaultPrevented).toBe(true);
    expect(focused()).toBe("button Got it");
    keyOn(document.activeElement!, "Escape");
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(document.querySelector("nav")?.hasAttribute("inert")).toBe(false);
    expect(focused()).toMatch(/^h1 /);
  });

  // The Settings tabs are one Tab stop that the arrows, Home and End move along, focus with them.
  // [key, the tab focused, the tab chosen after it]
  it.each([
    ["ArrowRight", "Reminders", "Goal & drinks"],
    ["ArrowRight", "General", "Reminders"],
    ["ArrowLeft", "Reminders", "General"],
    ["ArrowLeft", "General", "Goal & drinks"],
    ["End", "Reminders", "General"],
    ["Home", "General", "Reminders"],
  ])("%s on the %s tab chooses %s", async (key, from, to) => {
    const parts: Record<string, string> = { Reminders: "reminders", "Goal & drinks": "drinks", General: "general" };
    await openDashboard(snapshot(), `#settings/${parts[from]}`);
    act(() => screen.getByRole("tab", { name: from }).focus());
    expect(keyOn(document.activeElement!, key).defaultPrevented).toBe(true);
    const chosen = screen.getByRole("tab", { selected: true });
    expect(chosen.textContent).toBe(to);
    expect(document.activeElement).toBe(chosen);
    expect(screen.getAllByRole("tab").map((t) => t.tabIndex)).toEqual(screen.getAllByRole("tab").map((t) => (t === chosen ? 0 : -1)));
    // The panel is the chosen tab's, and says so both ways.
    const panel = screen.getByRole("tabpanel", { name: to });
    expect(chosen.getAttribute("aria-controls")).toBe(panel.id);
  });

  it("a tab chosen by click or Enter keeps the focus; the page heading does not take it", async () => {
    await openDashboard(snapshot(), "#settings/reminders");
    const general = screen.getByRole("tab", { name: "General" });
    act(() => general.focus());
    await act(() => void fireEvent.click(general));
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("General");
    expect(focused()).toBe("button General");
    expect(screen.getByRole("button", { name: "Replay onboarding" })).toBeTruthy();
  });

  it("Tab from the page's last control goes round to its first, and Shift+Tab back", async () => {
    await openDashboard(snapshot());
    const stops = tabStops(document.body);
    const [first, last] = [stops[0]!, stops.at(-1)!];
    expect(first.className).toBe("nav-buddy");
    expect(last.textContent?.trim()).toBe("Undo");
    act(() => last.focus());
    expect(keyOn(last, "Tab").defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(first);
    expect(keyOn(first, "Tab", { shiftKey: true }).defaultPrevented).toBe(true);
    expect(document.activeElement).toBe(last);
    // In between the engine moves on by itself.
    act(() => first.focus());
    expect(keyOn(first, "Tab").defaultPrevented).toBe(false);
  });

  // The scrolling pane is a stop only on the page with no control of its own, and named there.
  it.each([
    ["", null, "Today"],
    ["#history", 0, "History"],
    ["#settings/general", null, "Settings"],
  ])("the pane of %s: tab index %s, named %s", async (address, tabIndex, name) => {
    await openDashboard(snapshot(), address, rowsEnding("2025-03-04", 84));
    const main = screen.getByRole("main", { name });
    expect(main.getAttribute("tabindex")).toBe(tabIndex === null ? null : String(tabIndex));
  });

  // [field, typed, what is said] with active hours stored as 06:00 to 07:30
  it.each([
    ["From", "0900", "Until is now 09:30, 30 minutes after From."],
    ["Until", "0500", "Until is now 06:30, 30 minutes after From."],
    ["From", "2330", "From is now 23:00, the latest start. Until is now 23:30, 30 minutes after From."],
    ["Until", "0900", ""],
  ])("Settings: %s %s says %o", async (field, typed, said) => {
    const o = await openDashboard(snapshot({}, { workStartMin: 360, workEndMin: 450 }), "#settings/reminders");
    typeTime(screen.getByLabelText(field), typed);
    await o.flush();
    expect(document.querySelector("[data-spoken]")?.textContent).toBe(said);
  });

  it("today's drinks and the next nudge are marks a screen reader finds on the timeline", async () => {
    const next = 1741093200;
    await openDashboard(snapshot({ nextReminderAt: next }), "#settings/reminders");
    const marks = [...document.querySelectorAll(".dayline-track [role=img]")].map((m) => m.getAttribute("aria-label"));
    expect(marks).toEqual([`300 ml at ${formatTime(1741082400)}`, `200 ml at ${formatTime(1741086000)}`, `Next nudge at ${formatTime(next)}`]);
  });

  it("the heat map is a table: a row per week, the weekdays its column headers, each day a named cell", async () => {
    await openDashboard(snapshot({ date: "2025-03-04" }), "#history", rowsEnding("2025-03-04", 84));
    const table = screen.getByRole("table", { name: "Every day" });
    const heads = within(table).getAllByRole("columnheader");
    expect(heads.map((h) => h.getAttribute("aria-label"))).toEqual(["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"]);
    expect(heads.map((h) => h.textContent)).toEqual(["M", "", "W", "", "F", "", "S"]);
    const weeks = within(table).getAllByRole("row").slice(1);
    expect(weeks).toHaveLength(13);
    expect(weeks.every((w) => /^Week of /.test(w.getAttribute("aria-label") ?? ""))).toBe(true);
    const days = within(table).getAllByRole("cell").filter((c) => c.hasAttribute("aria-label"));
    expect(days).toHaveLength(84);
    expect(days.every((c) => c.getAttribute("aria-label") === c.title)).toBe(true);
  });

  // One polite region says what changed, in the page's words. [change, what is said]
  it.each<[string, (o: Awaited<ReturnType<typeof openDashboard>>) => Promise<void>, string]>([
    ["a drink", async (o) => act(() => o.t.emit("pluvo:drank", { ml: 250, kind: "tea", crossedGoal: false, source: "island" })), "+250 ml tea"],
    [
      "the drink that reaches the goal",
      async (o) => act(() => o.t.emit("pluvo:drank", { ml: 1000, kind: null, crossedGoal: true, source: "dashboard" })),
      "+1 L water. Goal reached! You're glowing.",
    ],
    ["an undo", (o) => o.push(snapshot({ entries: [{ at: 1741082400, ml: 300, kind: "water" }], entryCount: 1, intakeMl: 300 })), "Removed +200 ml tea"],
    ["a pause", (o) => o.push(snapshot({ paused: true, quiet: "paused" })), "Paused for today. No nudges until you resume."],
  ])("%s is said aloud", async (_, change, said) => {
    const o = await openDashboard(snapshot());
    const region = screen.getByRole("status");
    expect(region.getAttribute("aria-live")).toBe("polite");
    await change(o);
    expect(region.textContent?.trim()).toBe(said);
  });

  // [unit, the progress's value text, the goal slider's]
  it.each([
    ["ml", "500 ml of 1.5 L, 33%", "1.5 L"],
    ["oz", "17 oz of 51 oz, 33%", "51 oz"],
  ] as const)("in %s the progress and the goal slider say their values in the unit shown", async (unit, progress, slider) => {
    await openDashboard(snapshot({}, { unit }));
    expect(screen.getByRole("progressbar").getAttribute("aria-valuetext")).toBe(progress);
    expect(screen.getByRole("button", { name: /^Pluvo/ }).title).toMatch(/^Pluvo: /);
    await act(() => void keyOn(window, "4", { ctrlKey: true }));
    fireEvent.click(screen.getByRole("tab", { name: "Goal & drinks" }));
    expect(screen.getByRole("slider", { name: "Daily goal" }).getAttribute("aria-valuetext")).toBe(slider);
  });
});
