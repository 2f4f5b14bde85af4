import type { JSX } from "preact";
import { TimeField } from "../../shared/controls/TimeField";
import { Segmented } from "../../shared/controls/basic";
import type { RemindMode } from "../../shared/types";
import { INTERVALS } from "../onboardingModel";
import { UntilField } from "../UntilField";
import type { WelcomeFlow } from "./useWelcomeFlow";

/** The active hours and days, and how reminders come. */
export function DayStep({ flow }: { flow: WelcomeFlow }): JSX.Element {
  const { working, commit } = flow;
  return (
    <>
      <h1 class="flow-title">Nudges that know your day.</h1>
      <p class="flow-text">
        {working.remindMode === "smart"
          ? "Only when you fall behind your pace, at a natural pause, and never during calls."
          : `Every ${working.intervalMin} minutes after your last sip, at a natural pause, never during calls.`}
      </p>
      <div class="flow-row">
        <span class="flow-label">Active</span>
        <TimeField label="From" value={working.workStartMin} onChange={(workStartMin) => commit({ workStartMin })} />
        <span class="muted">–</span>
        <UntilField value={working.workEndMin} onChange={(workEndMin) => commit({ workEndMin })} />
        <div class="days">
          {["M", "T", "W", "T", "F", "S", "S"].map((d, i) => (
            <button
              type="button"
              key={i}
              class={`day${working.workDays[i] ? " on" : ""}`}
              aria-pressed={working.workDays[i] === true}
              onClick={() => commit({ workDays: working.workDays.map((v, j) => (j === i ? !v : v)) })}
            >
              {d}
            </button>
          ))}
        </div>
      </div>
      <div class="flow-row">
        <span class="flow-label">Remind me</span>
        {working.remindMode === "interval" && (
          <Segmented<number>
            size="small"
            label="Every"
            value={working.intervalMin}
            options={INTERVALS.map((n) => [n, `${n}m`] as const)}
            onChange={(intervalMin) => commit({ intervalMin })}
          />
        )}
        <Segmented<RemindMode>
          size="small"
          label="Remind me"
          value={working.remindMode}
          options={[
            ["smart", "Smart pace"],
            ["interval", "On a timer"],
          ]}
          onChange={(remindMode) => commit({ remindMode })}
        />
      </div>
    </>
  );
}
