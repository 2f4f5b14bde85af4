import type { JSX } from "preact";
import { TimeField } from "../../shared/controls/TimeField";
import { Segmented } from "../../shared/controls/basic";
import type { RemindMode } from "../../shared/types";
import { INTERVALS, storedHours } from "../onboardingModel";
import { DayToggles } from "../DayToggles";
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
        <div class="flow-label">Active</div>
        {/* Shown as the core stores them, so an end before the start shows where it moved. */}
        <TimeField label="From" value={working.workStartMin} onChange={(start) => commit(storedHours(start, working.workEndMin))} />
        <div class="muted">–</div>
        <UntilField value={working.workEndMin} onChange={(end) => commit(storedHours(working.workStartMin, end))} />
        <DayToggles days={working.workDays} onChange={(workDays) => commit({ workDays })} />
      </div>
      <div class="flow-row">
        <div class="flow-label">Remind me</div>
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
