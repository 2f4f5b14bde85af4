import type { JSX } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import { formatClock } from "../format";
import { keyName } from "../keyName";
import { entryOf, minutesOf, PART_RANGE, pressKey, textOf, type Part, type TimeEntry, type TimeRule } from "./timeEntry";

export interface TimeFieldProps {
  /** Minutes of the day. */
  value: number;
  onChange: (minutes: number) => void;
  label: string;
  /** 24:00 may be typed: the field ends a span of the day. */
  endOfDay?: boolean;
}

/** Reads "HH:MM" as minutes of the day; undefined when hour or minute is unreadable. */
export function parseClock(text: string, endOfDay = false): number | undefined {
  const m = /^\s*(\d{1,2})\s*[:.\s]?\s*(\d{2})\s*$/.exec(text);
  if (!m) return undefined;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (min > 59 || h > 24 || (h === 24 && (!endOfDay || min > 0))) return undefined;
  return h * 60 + min;
}

const sameMinute = (a: number, b: number) => a % 1440 === b % 1440;

/**
 * A time of day typed the way it is read: 0730, 730, 7:30 and 07 30 are all
 * 07:30. The hour and the minutes are the two parts of one text field; the
 * field takes every key itself, so WebKitGTK and Chromium behave alike (their
 * own time inputs do not: WebKitGTK's keeps typed digits in the hour).
 */
export function TimeField({ value, onChange, label, endOfDay = false }: TimeFieldProps): JSX.Element {
  const rule: TimeRule = { endOfDay };
  const input = useRef<HTMLInputElement>(null);
  const [entry, setEntry] = useState<TimeEntry>(() => entryOf(value));
  const [focused, setFocused] = useState(false);
  // Bumped after a click, once the engine has placed its own caret, to select the part again.
  const [clicked, setClicked] = useState(0);
  // The time shown and not yet stored, sent once the field is left or goes away.
  const pending = useRef<number | undefined>(undefined);
  const latest = useRef({ value, onChange });
  latest.current = { value, onChange };

  // A value from outside (the stored one, maybe clamped by the core) replaces what is shown.
  useEffect(() => {
    pending.current = undefined;
    setEntry((e) => entryOf(value, e.part));
  }, [value]);

  useEffect(
    () => () => {
      const t = pending.current;
      if (t !== undefined && !sameMinute(t, latest.current.value)) latest.current.onChange(t);
    },
    [],
  );

  // The text and the selected part follow the entry; a part is selected only while the field has focus.
  useLayoutEffect(() => {
    const el = input.current;
    if (!el) return;
    const text = textOf(entry);
    if (el.value !== text) el.value = text;
    if (focused && document.activeElement === el) el.setSelectionRange(...PART_RANGE[entry.part]);
  }, [entry, focused, clicked]);

  const send = (minutes: number | undefined) => {
    pending.current = undefined;
    if (minutes !== undefined && !sameMinute(minutes, latest.current.value)) latest.current.onChange(minutes);
  };

  const show = (next: TimeEntry) => {
    pending.current = minutesOf(next);
    setEntry(next);
  };

  // Leaving shows what is stored; a time sent now shows once the core has taken it.
  const leave = () => {
    setFocused(false);
    send(pending.current);
    setEntry(entryOf(latest.current.value));
  };

  // The text sits in the middle of the field, its colon at the centre.
  const partAt = (el: HTMLInputElement, x: number): Part => (x < el.clientWidth / 2 ? 0 : 1);

  return (
    <input
      ref={input}
      type="text"
      inputMode="numeric"
      autoComplete="off"
      spellcheck={false}
      class={`field time-field${entry.refused !== null ? " refused" : ""}`}
      aria-label={label}
      aria-invalid={entry.refused !== null ? "true" : undefined}
      title={entry.refused !== null ? `${textOf(entry)} is not a time` : undefined}
      defaultValue={formatClock(value)}
      onFocus={() => {
        setFocused(true);
        setEntry(entryOf(latest.current.value, 0));
      }}
      onBlur={leave}
      onMouseUp={(e) => {
        // A click picks the part under it, as in a time field. WebKitGTK puts its caret where
        // the click was after the handlers have run, so the part is selected again after that.
        const part = partAt(e.currentTarget, e.offsetX);
        setEntry((x) => ({ ...x, part, digits: "" }));
        e.currentTarget.setSelectionRange(...PART_RANGE[part]);
        setTimeout(() => setClicked((n) => n + 1), 0);
      }}
      onKeyDown={(e) => {
        if (e.ctrlKey || e.altKey || e.metaKey || e.isComposing) return;
        if (e.key === "Enter") {
          send(pending.current);
          return;
        }
        const out = pressKey(entry, keyName(e), e.shiftKey, rule);
        if (!out.handled) return;
        e.preventDefault();
        e.stopPropagation();
        show(out.entry);
        if (out.done) send(minutesOf(out.entry));
      }}
      onInput={(e) => {
        // Pasted or dropped text: taken whole when it reads as a time, else put back.
        const minutes = parseClock(e.currentTarget.value, endOfDay);
        if (minutes !== undefined) {
          const next = { ...entryOf(minutes), hour: Math.floor(minutes / 60), part: entry.part };
          show(next);
          send(minutes);
        } else e.currentTarget.value = textOf(entry);
      }}
    />
  );
}
