import type { JSX } from "preact";
import { TimeField } from "../shared/controls/TimeField";

export const END_OF_DAY = 1440;

/**
 * The end of the active hours. A time field cannot show 24:00, so midnight
 * reads as 00:00 and entering 00:00 as the end means the end of the day;
 * otherwise "until midnight" could not be entered at all.
 */
export function UntilField({ value, onChange, label = "Until" }: { value: number; onChange: (m: number) => void; label?: string }): JSX.Element {
  return <TimeField label={label} value={value} onChange={(m) => onChange(m === 0 ? END_OF_DAY : m)} />;
}
