import type { JSX } from "preact";
import { useEffect, useRef } from "preact/hooks";
import { formatClock } from "../format";

export interface TimeFieldProps {
  /** Minutes of the day. */
  value: number;
  onChange: (minutes: number) => void;
  label: string;
}

/** Reads "HH:MM" as minutes of the day; undefined when hour or minute is unreadable. */
export function parseClock(text: string): number | undefined {
  const m = /^(\d{1,2}):(\d{2})/.exec(text);
  if (!m) return undefined;
  const h = Number(m[1]);
  const min = Number(m[2]);
  if (h > 23 || min > 59) return undefined;
  return h * 60 + min;
}

export function TimeField({ value, onChange, label }: TimeFieldProps): JSX.Element {
  // WebKitGTK reports a typed time only once the field is left or Enter is
  // pressed, so a page switched by key, or a welcome step moved on by Enter,
  // would drop it: a time typed and not yet reported goes out as the field goes.
  const typed = useRef<number | undefined>(undefined);
  const latest = useRef({ value, onChange });
  latest.current = { value, onChange };
  useEffect(
    () => () => {
      const t = typed.current;
      if (t !== undefined && t !== latest.current.value) latest.current.onChange(t);
    },
    [],
  );
  return (
    <input
      type="time"
      class="field time-field"
      aria-label={label}
      value={formatClock(value)}
      onInput={(e) => {
        typed.current = parseClock(e.currentTarget.value);
      }}
      onChange={(e) => {
        typed.current = undefined;
        const minutes = parseClock(e.currentTarget.value);
        if (minutes !== undefined) onChange(minutes);
      }}
    />
  );
}
