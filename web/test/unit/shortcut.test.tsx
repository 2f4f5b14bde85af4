import { act, fireEvent, render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import {
  isShortcutKey,
  joinShortcut,
  keyLabel,
  modifiersOf,
  shortcutParts,
  shortcutProblem,
  LINUX_SHORTCUT_MESSAGES as M,
  SHORTCUT_MESSAGES as WINDOWS,
  type Modifier,
} from "../../src/shared/shortcut";
import { RECORDER_TEXTS as T, ShortcutRecorder } from "../../src/shared/ShortcutRecorder";
import webkitKeys from "../fixtures/webkitgtk-keys.json";

// The pages are tested as the program shows them, on "linux"; "windows" rows only where the words differ.
describe("shortcut rules", () => {
  it.each<[string, Modifier[], string, string | undefined, string?]>([
    ["Ctrl+Alt+W", ["Control", "Alt"], "KeyW", undefined],
    ["Ctrl+Alt+Space", ["Control", "Alt"], "Space", undefined],
    ["Ctrl+F9", ["Control"], "F9", undefined],
    ["Shift+F1", ["Shift"], "F1", undefined],
    ["Ctrl+Alt+F12", ["Control", "Alt"], "F12", undefined],
    ["Ctrl+F5", ["Control"], "F5", M.reserved],
    ["Alt+F4", ["Alt"], "F4", M.reserved],
    ["Ctrl+Alt+E", ["Control", "Alt"], "KeyE", M.reserved],
    ["Ctrl+Shift+K", ["Control", "Shift"], "KeyK", M.shift],
    ["Alt+Shift+F2", ["Alt", "Shift"], "F2", M.shift],
    ["Ctrl+Alt+1", ["Control", "Alt"], "Digit1", M.symbol],
    ["Ctrl+Alt+[", ["Control", "Alt"], "BracketLeft", M.symbol],
    ["Ctrl+Alt+`", ["Control", "Alt"], "Backquote", M.symbol],
    ["Alt+K", ["Alt"], "KeyK", M.oneModifier],
    ["K", [], "KeyK", M.noModifier],
    ["F9", [], "F9", M.noModifier],
    ["Ctrl+Alt+Shift+K", ["Control", "Alt", "Shift"], "KeyK", M.tooMany],
    ["Super+F3", ["Super"], "F3", M.windowsKey],
    ["Ctrl+Super+K", ["Control", "Super"], "KeyK", M.windowsKey],
    ["Win+F3 on windows", ["Super"], "F3", WINDOWS.windowsKey, "windows"],
    ["Ctrl+Alt+E on windows", ["Control", "Alt"], "KeyE", WINDOWS.reserved, "windows"],
  ])("%s: %s", (_name, mods, key, message, platform = "linux") => {
    expect(shortcutProblem(mods, key, platform)).toBe(message);
  });

  it.each([
    ["Control+Alt+KeyW", ["Ctrl", "Alt", "W"]],
    ["", ["Ctrl", "Alt", "W"]],
    ["Alt+Control+Digit5", ["Ctrl", "Alt", "5"]],
    ["Shift+F10", ["Shift", "F10"]],
    ["Control+Alt+", ["Ctrl", "Alt", "W"]],
    ["Super+Control+Backslash", ["Ctrl", "Super", "\\"]],
    ["Control+<b>x</b>", ["Ctrl", "<b>x</b>"]],
  ])("shortcutParts(%j)", (text, parts) => {
    expect(shortcutParts(text)).toEqual(parts);
  });

  it("allows letters, digits, F1 to F12, Space and the punctuation keys only", () => {
    for (const code of ["KeyA", "Digit0", "F1", "F12", "Space", "Comma", "Backquote", "Quote"]) expect(isShortcutKey(code)).toBe(true);
    for (const code of ["Tab", "Enter", "ArrowUp", "F13", "Numpad1", "ControlLeft", "KeyAB", "Escape"]) expect(isShortcutKey(code)).toBe(false);
    expect([keyLabel("Period"), keyLabel("Quote"), keyLabel("F7"), keyLabel("KeyQ")]).toEqual([".", "'", "F7", "Q"]);
    expect(joinShortcut(["Alt", "Control"], "KeyW")).toBe("Control+Alt+KeyW");
  });

  const ev = (init: Partial<Record<"ctrlKey" | "altKey" | "shiftKey" | "metaKey", boolean>>, states: string[] = []) => ({
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...init,
    getModifierState: (k: string) => states.includes(k),
  });
  it.each<[string, ReturnType<typeof ev>, Modifier[]]>([
    ["AltGr on X11 (no flags, AltGraph state)", ev({}, ["AltGraph"]), ["Control", "Alt"]],
    ["AltGr reported as Ctrl and Alt", ev({ ctrlKey: true, altKey: true }), ["Control", "Alt"]],
    ["Shift and the Windows key", ev({ shiftKey: true, metaKey: true }), ["Shift", "Super"]],
    ["nothing", ev({}), []],
  ])("modifiersOf: %s", (_name, e, mods) => {
    expect(modifiersOf(e)).toEqual(mods);
  });
});

function key(type: "keydown" | "keyup", code: string, init: KeyboardEventInit = {}, states: string[] = []) {
  const e = new KeyboardEvent(type, { code, key: init.key ?? code, bubbles: true, cancelable: true, ...init });
  Object.defineProperty(e, "getModifierState", { value: (k: string) => states.includes(k) });
  act(() => {
    window.dispatchEvent(e);
  });
  return e;
}

const flush = () => act(() => new Promise<void>((r) => setTimeout(r, 0)));

function recorder(value = "Control+Alt+KeyW", answer: string | null = null) {
  const onSave = vi.fn((_: string) => Promise.resolve(answer));
  render(<ShortcutRecorder value={value} onSave={onSave} platform="linux" />);
  const keys = () => [...document.querySelectorAll(".recorder-keys kbd")].map((k) => k.textContent);
  const message = () => document.querySelector(".recorder-message")!.textContent;
  const start = () => fireEvent.click(screen.getByRole("button", { name: "Change" }));
  return { onSave, keys, message, start };
}

describe("ShortcutRecorder", () => {
  it("shows the stored shortcut as key caps and no Reset while the default is in use", () => {
    const r = recorder();
    expect(r.keys()).toEqual(["Ctrl", "Alt", "W"]);
    expect(screen.queryByRole("button", { name: "Reset" })).toBeNull();
  });

  it("records AltGr+W as Control+Alt+W", async () => {
    const r = recorder("Control+Alt+KeyQ");
    r.start();
    expect(screen.getByText(T.prompt)).toBeTruthy();
    const down = key("keydown", "KeyW", { key: "w" }, ["AltGraph"]);
    expect(down.defaultPrevented).toBe(true);
    await flush();
    expect(r.onSave).toHaveBeenCalledWith("Control+Alt+KeyW");
    expect(r.message()).toBe(T.saved);
    expect(screen.getByRole("button", { name: "Change" })).toBeTruthy();
  });

  it("keeps recording through Tab and a lone modifier, and never lets the page see the keys", async () => {
    const r = recorder();
    const pageHandler = vi.fn();
    document.addEventListener("keydown", pageHandler);
    r.start();
    key("keydown", "ControlLeft", { key: "Control", ctrlKey: true });
    expect(r.keys()).toEqual(["Ctrl"]);
    expect(r.message()).toBe("");
    key("keyup", "ControlLeft", { key: "Control" });
    expect(r.keys()).toEqual([]);
    key("keydown", "Tab", { key: "Tab" });
    expect(r.message()).toBe(T.notAKey);
    key("keydown", "KeyK", { key: "k", ctrlKey: true, shiftKey: true });
    expect(r.keys()).toEqual(["Ctrl", "Shift", "K"]);
    expect(r.message()).toBe(M.shift);
    expect(screen.getByRole("button", { name: "Cancel" })).toBeTruthy();
    expect(pageHandler).not.toHaveBeenCalled();
    expect(r.onSave).not.toHaveBeenCalled();
    document.removeEventListener("keydown", pageHandler);
    key("keydown", "Escape", { key: "Escape" });
    expect(screen.getByRole("button", { name: "Change" })).toBeTruthy();
    expect(r.keys()).toEqual(["Ctrl", "Alt", "W"]);
  });

  it.each([
    ["taken: HotKey already registered", T.taken],
    ["unreadable", T.failed],
  ])("words the core's answer %j", async (answer, text) => {
    const r = recorder("Control+Alt+KeyW", answer);
    r.start();
    key("keydown", "KeyP", { key: "p", ctrlKey: true, altKey: true });
    await flush();
    expect(r.message()).toBe(text);
    expect(document.querySelector(".recorder-message.bad")).not.toBeNull();
  });

  it.each([
    ["taken: in use", "Another app already uses Ctrl + Alt + W."],
    ["unreadable", "Couldn't reset it."],
    [null, ""],
  ])("Reset saves the default; answer %j shows %j", async (answer, text) => {
    const r = recorder("Control+Alt+KeyP", answer);
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    await flush();
    expect(r.onSave).toHaveBeenCalledWith("Control+Alt+KeyW");
    expect(r.message()).toBe(text);
  });
});

interface RecordedEvent {
  type: string;
  code: string;
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  states: string[];
}

describe("ShortcutRecorder fed what WebKitGTK on X11 sends", () => {
  const replay = (events: RecordedEvent[], upTo = events.length) => {
    for (const { type, code, states, ...init } of events.slice(0, upTo)) key(type as "keydown" | "keyup", code, init, states);
  };

  it.each(webkitKeys.cases.map((c) => [c.name, c] as const))("%s", async (_name, c) => {
    const r = recorder("Control+Alt+KeyQ");
    r.start();
    replay(c.events);
    await flush();
    expect(r.onSave.mock.calls).toEqual(c.saves === null ? [] : [[c.saves]]);
    expect(r.message()).toBe(c.message);
    // A saved combination ends recording; the row then shows the value the page passes in.
    if (c.saves === null) expect(r.keys()).toEqual(c.keys);
    expect(screen.getByRole("button", { name: c.saves === null ? "Cancel" : "Change" })).toBeTruthy();
  });

  it.each([
    ["a lone Ctrl pressed and released", 1, ["Ctrl"]],
    ["Shift, then Alt, both released", 2, ["Alt", "Shift"]],
    ["Shift, then Alt, both released", 3, ["Alt", "Shift"]],
    ["Win+Ctrl+Alt+K", 3, ["Ctrl", "Alt", "Super"]],
  ])("%s shows what is held after %i events", (name, upTo, shown) => {
    const r = recorder();
    r.start();
    replay(webkitKeys.cases.find((c) => c.name === name)!.events, upTo);
    expect(r.keys()).toEqual(shown);
  });

  it("takes AltGr reported under no known code as a modifier, not as a wrong key", () => {
    const r = recorder();
    r.start();
    key("keydown", "Unidentified", { key: "AltGraph" });
    expect([r.keys(), r.message()]).toEqual([["Ctrl", "Alt"], ""]);
    key("keydown", "KeyW", { key: "ſ" });
    expect(r.onSave).toHaveBeenCalledWith("Control+Alt+KeyW");
  });

  it("forgets held keys when the window loses the keyboard", () => {
    const r = recorder();
    r.start();
    key("keydown", "OSLeft", { key: "Super" });
    act(() => {
      window.dispatchEvent(new FocusEvent("blur"));
    });
    expect(r.keys()).toEqual([]);
    key("keydown", "KeyK", { key: "k", ctrlKey: true, altKey: true });
    expect(r.onSave).toHaveBeenCalledWith("Control+Alt+KeyK");
  });
});
