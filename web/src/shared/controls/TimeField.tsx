import type { JSX } from "preact";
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
  return (
    <input
      type="time"
      class="field time-field"
      aria-label={label}
      value={formatClock(value)}
      onChange={(e) => {
        const minutes = parseClock(e.currentTarget.value);
        if (minutes !== undefined) onChange(minutes);
      }}
    />
  );
}
