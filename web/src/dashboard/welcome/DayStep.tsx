import type { JSX } from "preact";
import { Segmented } from "../../shared/controls/basic";
import type { RemindMode } from "../../shared/types";
import { INTERVALS, storedHours } from "../onboardingModel";
import { DayToggles } from "../DayToggles";
import { HoursFields } from "../HoursFields";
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
        <HoursFields
          start={working.workStartMin}
          end={working.workEndMin}
          between="–"
          onStart={(start) => commit(storedHours(start, working.workEndMin))}
          onEnd={(end) => commit(storedHours(working.workStartMin, end))}
        />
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
