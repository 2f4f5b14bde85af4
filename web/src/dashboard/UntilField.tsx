import type { JSX } from "preact";
import { TimeField } from "../shared/controls/TimeField";

export const END_OF_DAY = 1440;

/**
 * The end of the active hours. Midnight reads as 00:00, and 00:00 (or 24:00)
 * entered as the end means the end of the day: a span never ends at its start.
 */
export function UntilField({ value, onChange, label = "Until" }: { value: number; onChange: (m: number) => void; label?: string }): JSX.Element {
  return <TimeField label={label} value={value} endOfDay onChange={(m) => onChange(m === 0 ? END_OF_DAY : m)} />;
}
