import type { JSX } from "preact";

const DAY_NAMES = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

/** Seven toggles, Monday first, each showing its day's first letter and named by the day. */
export function DayToggles({ days, onChange }: { days: boolean[]; onChange: (days: boolean[]) => void }): JSX.Element {
  return (
    <div class="days">
      {DAY_NAMES.map((d, i) => (
        <button
          type="button"
          key={d}
          class={`day${days[i] ? " on" : ""}`}
          title={d}
          aria-label={d}
          aria-pressed={days[i] === true}
          onClick={() => onChange(days.map((v, j) => (j === i ? !v : v)))}
        >
          {d.charAt(0)}
        </button>
      ))}
    </div>
  );
}
