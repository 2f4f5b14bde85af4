import type { JSX } from "preact";
import { TimeField } from "../shared/controls/TimeField";
import { formatClock } from "../shared/format";
import { useSpoken } from "../shared/useSpoken";
import { storedHours, WORK_SPAN_MIN } from "./onboardingModel";
import { UntilField } from "./UntilField";

/**
 * What the core does to active hours asked for, in words: a start after the latest one and an end
 * too close to the start are moved, and a field that then shows another time than the one typed
 * says why. Nothing when the hours stay as asked.
 */
export function hoursCorrection(start: number, end: number): string | null {
  const stored = storedHours(start, end);
  const words: string[] = [];
  if (stored.workStartMin !== start) words.push(`From is now ${formatClock(stored.workStartMin)}, the latest start.`);
  if (stored.workEndMin !== end) {
    words.push(`Until is now ${formatClock(stored.workEndMin)}, ${WORK_SPAN_MIN} minutes after From.`);
  }
  return words.length > 0 ? words.join(" ") : null;
}

export interface HoursFieldsProps {
  start: number;
  end: number;
  /** Drawn between the two fields. */
  between: string;
  onStart: (minutes: number) => void;
  onEnd: (minutes: number) => void;
}

/** The active hours' From and Until fields; a time the core will move is announced as moved. */
export function HoursFields({ start, end, between, onStart, onEnd }: HoursFieldsProps): JSX.Element {
  const [spoken, say] = useSpoken();
  const tell = (s: number, e: number) => {
    const words = hoursCorrection(s, e);
    if (words) say(words);
  };
  return (
    <>
      <TimeField
        label="From"
        value={start}
        onChange={(m) => {
          tell(m, end);
          onStart(m);
        }}
      />
      <div class="muted">{between}</div>
      <UntilField
        value={end}
        onChange={(m) => {
          tell(start, m);
          onEnd(m);
        }}
      />
      {spoken}
    </>
  );
}
