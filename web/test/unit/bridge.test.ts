import { describe, expect, it, vi } from "vitest";
import { createBridge, type Bridge } from "../../src/shared/bridge";
import { FakeTransport } from "./fakeTransport";

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("Bridge commands", () => {
  const settings = { goalMl: 2000 } as never;
  it.each<[string, (b: Bridge) => Promise<unknown>, string, Record<string, unknown>]>([
    ["getState", (b) => b.getState(), "get_state", {}],
    ["getHistory", (b) => b.getHistory(30), "get_history", { days: 30 }],
    ["getEntries", (b) => b.getEntries(150), "get_entries", { count: 150 }],
    ["logDrink with defaults", (b) => b.logDrink(250), "log_drink", { ml: 250, kind: "water", source: "dashboard" }],
    ["logDrink with nulls", (b) => b.logDrink(250, null, null), "log_drink", { ml: 250, kind: "water", source: "dashboard" }],
    ["logDrink", (b) => b.logDrink(300, "tea", "island"), "log_drink", { ml: 300, kind: "tea", source: "island" }],
    ["undoLast", (b) => b.undoLast(), "undo_last", {}],
    ["snooze", (b) => b.snooze(30), "snooze", { minutes: 30 }],
    ["meeting", (b) => b.meeting(60), "meeting", { minutes: 60 }],
    ["pauseToday", (b) => b.pauseToday(), "pause_today", {}],
    ["resume", (b) => b.resume(), "resume", {}],
    ["updateSettings", (b) => b.updateSettings(settings), "update_settings", { settings }],
    ["setShortcut", (b) => b.setShortcut("Control+Alt+KeyP"), "set_shortcut", { keys: "Control+Alt+KeyP" }],
    ["setIslandMode", (b) => b.setIslandMode("peek"), "island_mode", { mode: "peek" }],
    ["islandCarry", (b) => b.islandCarry(), "island_carry", {}],
    ["newsSeen", (b) => b.newsSeen(), "news_seen", {}],
    ["petGrab", (b) => b.petGrab(), "pet_grab", {}],
    ["petOpen", (b) => b.petOpen(true), "pet_open", { open: true }],
    ["petCall", (b) => b.petCall(), "pet_call", {}],
    ["petRetreat", (b) => b.petRetreat(), "pet_retreat", {}],
    ["petPeek", (b) => b.petPeek(), "pet_peek", {}],
    ["petSync", (b) => b.petSync(), "pet_sync", {}],
    ["testReminder", (b) => b.testReminder(), "test_reminder", {}],
    ["openDashboard", (b) => b.openDashboard(), "open_dashboard", {}],
    ["quit", (b) => b.quit(), "quit_app", {}],
    ["announce", (b) => b.announce("+250 ml water", true), "announce", { text: "+250 ml water", shared: true }],
  ])("%s sends %s", async (_name, run, cmd, args) => {
    const t = new FakeTransport();
    await run(createBridge(t));
    expect(t.calls).toEqual([{ cmd, args }]);
  });

  it("closeDashboard closes the page's own window instead of calling a command", async () => {
    const t = new FakeTransport();
    await createBridge(t).closeDashboard();
    expect(t.calls).toEqual([]);
    expect(t.closed).toBe(1);
  });

  it("resolves get_state and get_history to the core's answers", async () => {
    const t = new FakeTransport();
    t.answer = (c) => Promise.resolve(c.cmd === "get_state" ? { intakeMl: 5 } : [{ date: "2025-01-01" }]);
    const b = createBridge(t);
    expect(await b.getState()).toEqual({ intakeMl: 5 });
    expect(await b.getHistory(1)).toEqual([{ date: "2025-01-01" }]);
  });

  it("rejects failed commands, but setShortcut answers its failure as text", async () => {
    const t = new FakeTransport();
    t.answer = () => Promise.reject("taken: already registered");
    const b = createBridge(t);
    await expect(b.logDrink(100)).rejects.toBe("taken: already registered");
    expect(await b.setShortcut("Control+Alt+KeyW")).toBe("taken: already registered");
    t.answer = () => Promise.reject(new Error("unreadable"));
    expect(await b.setShortcut("?")).toBe("unreadable");
    t.answer = () => Promise.resolve(null);
    expect(await b.setShortcut("Control+Alt+KeyW")).toBeNull();
  });
});

describe("Bridge subscriptions", () => {
  it.each<[keyof Bridge, string, boolean]>([
    ["onState", "pluvo:state", false],
    ["onDrank", "pluvo:drank", false],
    ["onPeek", "pluvo:peek", true],
    ["onHover", "pluvo:hover", true],
    ["onNear", "pluvo:near", true],
    ["onCarry", "pluvo:carry", true],
    ["onDemo", "pluvo:demo", true],
    ["onHotkey", "pluvo:hotkey", true],
    ["onPose", "pluvo:pose", true],
    ["onDock", "pluvo:dock", true],
    ["onHandle", "pluvo:handle", true],
    ["onEdge", "pluvo:edge", true],
    ["onPetCarry", "pluvo:pet-carry", true],
  ])("%s listens to %s (own window only: %s)", (member, event, own) => {
    const t = new FakeTransport();
    const handler = vi.fn();
    const subscribe = createBridge(t)[member] as (h: (p: unknown) => void) => () => void;
    subscribe(handler);
    expect(t.listeners.map((l) => [l.event, l.own])).toEqual([[event, own]]);
    t.emit(event, { some: "payload" });
    if (member === "onHotkey") expect(handler).toHaveBeenCalledWith();
    else expect(handler).toHaveBeenCalledWith({ some: "payload" });
  });

  it("an unsubscribe before the listen is confirmed still releases it, and nothing is delivered after it", async () => {
    const t = new FakeTransport();
    t.holdListens = true;
    const handler = vi.fn();
    const off = createBridge(t).onState(handler);
    off();
    t.emit("pluvo:state", 1);
    expect(handler).not.toHaveBeenCalled();
    expect(t.live("pluvo:state")).toBe(1);
    t.confirmListens();
    await flush();
    expect(t.live("pluvo:state")).toBe(0);
  });

  it("an unsubscribe after the confirmation releases at once; a second call does nothing", async () => {
    const t = new FakeTransport();
    const handler = vi.fn();
    const off = createBridge(t).onDrank(handler);
    await flush();
    t.emit("pluvo:drank", 1);
    off();
    off();
    expect(t.live("pluvo:drank")).toBe(0);
    t.emit("pluvo:drank", 2);
    expect(handler.mock.calls).toEqual([[1]]);
  });
});
