// Which key combinations may be the global shortcut, and how they are written.
// An accelerator is the modifiers in a fixed order, then the physical key's
// code, joined by "+": "Control+Alt+KeyW".

import type { Settings } from "./types";

export type Modifier = "Control" | "Alt" | "Shift" | "Super";

export const MODIFIER_ORDER: readonly Modifier[] = ["Control", "Alt", "Shift", "Super"];

export const DEFAULT_SHORTCUT = "Control+Alt+KeyW";

export const RESERVED_SHORTCUTS: readonly string[] = [
  "Alt+F4",
  "Control+F4",
  "Control+F5",
  "Shift+F5",
  "Shift+F10",
  "Shift+F11",
  "Shift+F12",
  "Control+F11",
  "Control+F12",
  "Control+Alt+KeyE",
  "Control+Alt+KeyQ",
  "Control+Alt+KeyM",
];

const PUNCTUATION: Record<string, string> = {
  Space: "Space",
  Comma: ",",
  Period: ".",
  Slash: "/",
  Semicolon: ";",
  Quote: "'",
  BracketLeft: "[",
  BracketRight: "]",
  Backslash: "\\",
  Minus: "-",
  Equal: "=",
  Backquote: "`",
};

const FUNCTION_KEY = /^F([1-9]|1[0-2])$/;

export function isFunctionKey(code: string): boolean {
  return FUNCTION_KEY.test(code);
}

export function isShortcutKey(code: string): boolean {
  return (
    /^Key[A-Z]$/.test(code) ||
    /^Digit[0-9]$/.test(code) ||
    isFunctionKey(code) ||
    Object.prototype.hasOwnProperty.call(PUNCTUATION, code)
  );
}

export const MODIFIER_LABELS: Record<Modifier, string> = {
  Control: "Ctrl",
  Alt: "Alt",
  Shift: "Shift",
  Super: "Win",
};

/** Where the desktop is not Windows the Windows key is the Super key. */
export function modifierLabel(m: Modifier, platform = "linux"): string {
  return m === "Super" && platform !== "windows" ? "Super" : MODIFIER_LABELS[m];
}

export function keyLabel(code: string): string {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (Object.prototype.hasOwnProperty.call(PUNCTUATION, code)) return PUNCTUATION[code]!;
  return code;
}

/** Display parts of a stored accelerator: modifier labels in order, then the key's label. */
export function shortcutParts(accelerator: string): string[] {
  const pieces = (accelerator === "" ? DEFAULT_SHORTCUT : accelerator).split("+");
  const key = pieces.pop() || "KeyW";
  const held = MODIFIER_ORDER.filter((m) => pieces.includes(m));
  return [...held.map((m) => modifierLabel(m)), keyLabel(key)];
}

interface ModifierEvent {
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  getModifierState?(key: string): boolean;
}

/**
 * The modifiers an event's flags report, in order. AltGr counts as Control and
 * Alt: some systems report it as both keys, others only as the AltGraph state.
 * The flags alone are not enough on X11 (see ModifierTracker).
 */
export function modifiersOf(e: ModifierEvent): Modifier[] {
  const state = (key: string) => {
    try {
      return e.getModifierState?.(key) === true;
    } catch {
      return false;
    }
  };
  const altGr = state("AltGraph");
  const held = new Set<Modifier>();
  if (e.ctrlKey || altGr) held.add("Control");
  if (e.altKey || altGr) held.add("Alt");
  if (e.shiftKey) held.add("Shift");
  if (e.metaKey || state("Super") || state("OS")) held.add("Super");
  return MODIFIER_ORDER.filter((m) => held.has(m));
}

interface KeyEvent extends ModifierEvent {
  type: string;
  code: string;
  key: string;
}

/** The modifiers a modifier key stands for, by its physical code; undefined for any other key. */
function modifierKeyOf(e: { code: string; key: string }): Modifier[] | undefined {
  // With a layout that has AltGr the right Alt key reports the key AltGraph
  // (some layouts give it an unnamed code); it counts as Control and Alt.
  if (e.key === "AltGraph" || e.code === "AltGraph") return ["Control", "Alt"];
  if (/^Control(Left|Right)$/.test(e.code)) return ["Control"];
  // By code, not key: on X11 the left Alt pressed after Shift reports the key Meta.
  if (/^Alt(Left|Right)$/.test(e.code)) return ["Alt"];
  if (/^Shift(Left|Right)$/.test(e.code)) return ["Shift"];
  if (/^(Meta|OS)(Left|Right)$/.test(e.code)) return ["Super"];
  return undefined;
}

const FLAGGED: readonly (readonly [Modifier, keyof ModifierEvent])[] = [
  ["Control", "ctrlKey"],
  ["Alt", "altKey"],
  ["Shift", "shiftKey"],
];

/**
 * The modifiers held while recording, followed from the modifier keys' own
 * presses and releases. The event flags cannot be taken alone: WebKitGTK on
 * X11 reports no flag for the Windows key nor for AltGr, reports the state from
 * before the event (a released Control still has ctrlKey), and turns the left
 * Alt pressed after Shift into Meta. The flags remain a second source, for a
 * modifier pressed before recording began; a key of another kind corrects the
 * Control, Alt and Shift keys its flags deny (a release the page never saw).
 */
export class ModifierTracker {
  /** Held modifier keys by code, with what each stands for. */
  private held = new Map<string, Modifier[]>();

  /** Takes a keydown or keyup and returns the modifiers held after it, in order. */
  update(e: KeyEvent): Modifier[] {
    const own = modifierKeyOf(e);
    const down = e.type === "keydown";
    if (own) {
      if (down) this.held.set(e.code, own);
      else this.held.delete(e.code);
    } else {
      for (const [code, mods] of [...this.held]) {
        const denied = mods.length === 1 && FLAGGED.some(([m, flag]) => mods[0] === m && e[flag] === false);
        if (denied) this.held.delete(code);
      }
    }
    const result = new Set<Modifier>();
    for (const mods of this.held.values()) for (const m of mods) result.add(m);
    for (const m of modifiersOf(e)) {
      // A modifier's own release still carries its flag on X11, and the Meta
      // flag rides on the left Alt key there: on modifier keys only the
      // Control, Alt and Shift flags of the other keys count.
      if (own && (m === "Super" || (!down && own.includes(m)))) continue;
      result.add(m);
    }
    return MODIFIER_ORDER.filter((m) => result.has(m));
  }

  /** Forgets every held key (the window lost the keyboard). */
  reset(): void {
    this.held.clear();
  }
}

export function joinShortcut(modifiers: readonly Modifier[], key: string): string {
  return [...MODIFIER_ORDER.filter((m) => modifiers.includes(m)), key].join("+");
}

const SYMBOL_KEY = /^(Digit|Minus|Equal|Bracket|Backslash|Semicolon|Quote|Comma|Period|Slash|Backquote)/;

export const SHORTCUT_MESSAGES = {
  tooMany: "Use 3 keys at most.",
  noModifier: "Add a modifier, like Ctrl + Alt.",
  oneModifier: "Apps use one-modifier shortcuts like Ctrl+S. Add another, like Ctrl + Alt.",
  windowsKey: "The Windows key is for Windows' own shortcuts.",
  shift: "Ctrl+Shift and Alt+Shift belong to apps and keyboard layouts. Try Ctrl + Alt.",
  symbol: "Many keyboards type a symbol with that one. Try a letter.",
  reserved: "Windows or a common app already uses that one.",
} as const;

/** The same rules in the words of a Linux desktop. */
export const LINUX_SHORTCUT_MESSAGES: Record<keyof typeof SHORTCUT_MESSAGES, string> = {
  ...SHORTCUT_MESSAGES,
  windowsKey: "The Super key is for the desktop's own shortcuts.",
  reserved: "The desktop or a common app already uses that one.",
};

export const shortcutMessages = (platform = "linux"): Record<keyof typeof SHORTCUT_MESSAGES, string> =>
  platform === "windows" ? SHORTCUT_MESSAGES : LINUX_SHORTCUT_MESSAGES;

/** The first rule the combination breaks, as its message; undefined when it may be saved. */
export function shortcutProblem(modifiers: readonly Modifier[], key: string, platform = "linux"): string | undefined {
  const SHORTCUT_MESSAGES = shortcutMessages(platform);
  const n = modifiers.length;
  if (n > 2) return SHORTCUT_MESSAGES.tooMany;
  if (n === 0) return SHORTCUT_MESSAGES.noModifier;
  if (n === 1 && !isFunctionKey(key)) return SHORTCUT_MESSAGES.oneModifier;
  if (modifiers.includes("Super")) return SHORTCUT_MESSAGES.windowsKey;
  if (n === 2 && modifiers.includes("Shift")) return SHORTCUT_MESSAGES.shift;
  if (n === 2 && SYMBOL_KEY.test(key)) return SHORTCUT_MESSAGES.symbol;
  if (RESERVED_SHORTCUTS.includes(joinShortcut(modifiers, key))) return SHORTCUT_MESSAGES.reserved;
  return undefined;
}

/** Whether a key code names a modifier key itself (pressed on its own while recording). */
export function isModifierCode(code: string): boolean {
  return /^(Control|Alt|Shift|Meta|OS)/.test(code);
}

/** Whether the event's key is a modifier key, AltGr under any code included. */
export function isModifierKey(e: { code: string; key: string }): boolean {
  return isModifierCode(e.code) || modifierKeyOf(e) !== undefined;
}

/**
 * Where a press of the shortcut goes, as the core routes it once the welcome flow is done: to the
 * island while it is shown, to the pet's quick log when the pet lives only at the screen's edge,
 * else straight into a logged glass.
 */
export function shortcutRoute(s: Pick<Settings, "showIsland" | "showPet" | "petPeek">): "island" | "edge" | "log" {
  if (s.showIsland) return "island";
  if (!s.showPet && s.petPeek) return "edge";
  return "log";
}
