// Typing into a time field, key by key, the same in every engine: digits fill
// the hour and then the minutes, a separator moves on, arrows step, Backspace
// clears a part. Kept apart from the field so that every rule can be tested.

/** 0 is the hour, 1 the minutes. */
export type Part = 0 | 1;

export interface TimeEntry {
  hour: number | null;
  minute: number | null;
  part: Part;
  /** Digits typed into the current part so far, when it waits for a second one. */
  digits: string;
  /** An impossible part as it was typed ("25", "75"): shown in place of the part, which is empty. */
  refused: string | null;
}

export interface TimeRule {
  /** Whether 24:00 may be typed: the end of the day, after the day's last minute. */
  endOfDay: boolean;
}

export interface KeyOutcome {
  entry: TimeEntry;
  /** The key was the field's: the page does nothing else with it. */
  handled: boolean;
  /** A time the typing has just completed. */
  done?: boolean;
}

const two = (n: number) => String(n).padStart(2, "0");

export function entryOf(minutes: number, part: Part = 0): TimeEntry {
  const m = ((Math.floor(minutes) % 1440) + 1440) % 1440;
  return { hour: Math.floor(m / 60), minute: m % 60, part, digits: "", refused: null };
}

/** Minutes of the day the entry stands for, 1440 for 24:00; undefined while a part is empty or refused. */
export function minutesOf(e: TimeEntry): number | undefined {
  if (e.refused !== null || e.hour === null || e.minute === null) return undefined;
  return e.hour * 60 + e.minute;
}

/** The field's text: "HH:MM", "--" for an empty part, a refused part as typed. */
export function textOf(e: TimeEntry): string {
  const show = (p: Part, v: number | null) => (e.refused !== null && e.part === p ? e.refused : v === null ? "--" : two(v));
  return `${show(0, e.hour)}:${show(1, e.minute)}`;
}

/** Where each part sits in the text. */
export const PART_RANGE: Record<Part, readonly [number, number]> = { 0: [0, 2], 1: [3, 5] };

const hourOk = (h: number, rule: TimeRule) => h <= 23 || (rule.endOfDay && h === 24);
const minuteOk = (e: TimeEntry, m: number) => m <= 59 && (e.hour !== 24 || m === 0);

function typeDigit(e: TimeEntry, d: number, rule: TimeRule): KeyOutcome {
  const next = { ...e, refused: null };
  if (e.part === 0) {
    if (e.digits === "") {
      // A first digit no two-digit hour starts with is the hour itself: 7 is 07.
      if (d * 10 > (rule.endOfDay ? 24 : 23)) return { entry: { ...next, hour: d, part: 1, digits: "" }, handled: true };
      return { entry: { ...next, hour: d, digits: String(d) }, handled: true };
    }
    const h = Number(e.digits) * 10 + d;
    if (!hourOk(h, rule)) return { entry: { ...next, hour: null, digits: "", refused: e.digits + d }, handled: true };
    // 24 is only ever 24:00.
    return { entry: { ...next, hour: h, minute: h === 24 ? 0 : e.minute, part: 1, digits: "" }, handled: true };
  }
  if (e.digits === "") return { entry: { ...next, minute: d, digits: String(d) }, handled: true };
  const m = Number(e.digits) * 10 + d;
  if (!minuteOk(e, m)) return { entry: { ...next, minute: null, digits: "", refused: e.digits + d }, handled: true };
  return { entry: { ...next, minute: m, digits: "" }, handled: true, done: true };
}

function step(e: TimeEntry, by: 1 | -1): TimeEntry {
  const next = { ...e, digits: "", refused: null };
  if (e.part === 0) {
    // Arrows keep to the day's own hours; 24:00 is typed, as "until midnight" also reads 00:00.
    const h = e.hour === null || e.hour > 23 ? (by > 0 ? 0 : 23) : (e.hour + by + 24) % 24;
    return { ...next, hour: h };
  }
  if (e.hour === 24) return { ...next, minute: 0 };
  const m = e.minute === null ? (by > 0 ? 0 : 59) : (e.minute + by + 60) % 60;
  return { ...next, minute: m };
}

/**
 * One key press in the field: `key` is the event's key, `shift` whether Shift
 * was held. Keys the field does not take (Enter, Escape, Tab out of it,
 * shortcuts with Ctrl or Alt) come back unhandled.
 */
export function pressKey(e: TimeEntry, key: string, shift: boolean, rule: TimeRule): KeyOutcome {
  // A refused part holds until it is cleared, stepped or left: the digits
  // that follow it ("2530") must not quietly make another time.
  if (e.refused !== null && key.length === 1) return { entry: e, handled: true };
  if (/^[0-9]$/.test(key)) return typeDigit(e, Number(key), rule);
  // A lone digit typed into a part stands as it is once the field moves on: 7 then : is 07.
  const moveTo = (part: Part): KeyOutcome => ({ entry: { ...e, part, digits: "", refused: null }, handled: true });
  switch (key) {
    case ":":
    case ".":
    case " ":
    case ",":
      return e.part === 0 ? moveTo(1) : { entry: e, handled: true };
    case "Tab":
      if (!shift && e.part === 0) return moveTo(1);
      if (shift && e.part === 1) return moveTo(0);
      return { entry: e, handled: false };
    case "ArrowRight":
      return moveTo(1);
    case "ArrowLeft":
      return moveTo(0);
    case "Home":
      return moveTo(0);
    case "End":
      return moveTo(1);
    case "ArrowUp":
    case "ArrowDown":
      return { entry: step(e, key === "ArrowUp" ? 1 : -1), handled: true, done: true };
    case "Backspace":
    case "Delete":
      return {
        entry: { ...e, digits: "", refused: null, ...(e.part === 0 ? { hour: null } : { minute: null }) },
        handled: true,
      };
    default:
      // Any other character would only put text into the field.
      return { entry: e, handled: key.length === 1 };
  }
}
