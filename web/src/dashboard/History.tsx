import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { formatAmount, unitOf } from "../shared/format";
import type { DaySummary } from "../shared/types";
import { heatColumns, heatLevel, historyBars, historyStats, rowDate } from "./history";
import type { PageProps } from "./Shell";

const HISTORY_DAYS = 84;
const ROW_LABELS = ["M", "", "W", "", "F", "", "S"];
const WEEKDAYS = ["Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"];

/** The Monday a week column starts on, padded days included. */
function mondayOf(column: readonly (DaySummary | null)[]): Date | undefined {
  const i = column.findIndex((row) => row !== null);
  const first = column[i];
  if (!first) return undefined;
  const d = rowDate(first.date);
  d.setDate(d.getDate() - i);
  return d;
}

function Stat({ label, value, unit, hot }: { label: string; value: string; unit?: string; hot?: boolean }): JSX.Element {
  return (
    <div class={`stat${hot ? " hot" : ""}`}>
      <div class="stat-label">{label}</div>
      <div class="stat-value">
        {value}
        {unit && <span class="stat-unit"> {unit}</span>}
      </div>
    </div>
  );
}

export function History({ bridge, snap }: PageProps): JSX.Element {
  const [rows, setRows] = useState<DaySummary[] | undefined>(undefined);
  const unit = snap.settings.unit;

  // The date is part of the key: across a roll-over with equal figures the
  // rows still have to move on by a day.
  useEffect(() => {
    let live = true;
    bridge.getHistory(HISTORY_DAYS).then(
      (r) => {
        if (live) setRows(r);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [bridge, snap.intakeMl, snap.goalMl, snap.date]);

  const all = rows ?? [];
  const stats = historyStats(all);
  const { bars, goalLine } = historyBars(all);
  const best = Math.max(snap.bestStreak, snap.streak);
  const amount = (ml: number) => formatAmount(ml, unit, false);
  const long = (d: string) =>
    rowDate(d).toLocaleDateString(undefined, { weekday: "long", day: "numeric", month: "short" });
  const short = (d: string) =>
    rowDate(d).toLocaleDateString(undefined, { weekday: "short", day: "numeric", month: "short" });
  const today = all.at(-1)?.date;

  return (
    <div class="page history">
      <header class="page-head">
        <div>
          <h1 class="page-title">History</h1>
          <div class="page-sub">Your last 12 weeks</div>
        </div>
      </header>

      <section class="card stats">
        <Stat label="Current streak" value={String(snap.streak)} unit={snap.streak === 1 ? "day" : "days"} hot={snap.streak > 0} />
        <Stat label="Best streak" value={String(best)} unit="days" />
        <Stat label="Daily average" value={amount(stats.averageMl)} unit={unitOf(stats.averageMl, unit)} />
        <Stat label="Last 30 days" value={amount(stats.totalMl)} unit={unitOf(stats.totalMl, unit)} />
        <Stat label="Goal hit rate" value={`${Math.round(stats.hitRate * 100)}%`} />
      </section>

      <section class="card">
        <h2 class="card-title">Last two weeks</h2>
        <div class="bars">
          <div class="bars-plot" aria-hidden="true">
            <div class="bars-goal" style={{ bottom: `${goalLine}%` }} />
          </div>
          {bars.map((b) => (
            <div
              key={b.row.date}
              class={`bar-col${b.hit ? " hit" : ""}${b.row.workDay ? "" : " off"}${b.row.date === today ? " today" : ""}`}
              title={`${long(b.row.date)}: ${formatAmount(b.row.intakeMl, unit)}`}
            >
              <div class="bar-track">
                <div class="bar" style={{ height: `${b.height}%` }}>
                  {b.row.intakeMl > 0 && <div class="bar-value">{amount(b.row.intakeMl)}</div>}
                </div>
              </div>
              <div class="bar-day">{rowDate(b.row.date).getDate()}</div>
            </div>
          ))}
        </div>
      </section>

      <section class="card">
        <h2 class="card-title" id="heat-title">
          Every day
        </h2>
        {rows === undefined ? (
          <div class="heat-placeholder">Loading your days…</div>
        ) : (
          // A table to a screen reader, as a calendar is read: a row per week, named by its
          // Monday, and a column per weekday under the letters drawn at the side.
          <div class="heat" role="table" aria-labelledby="heat-title">
            <div class="heat-labels" role="row">
              {ROW_LABELS.map((l, i) => (
                <span key={i} role="columnheader" aria-label={WEEKDAYS[i]}>
                  {l}
                </span>
              ))}
            </div>
            {heatColumns(all).map((col, c) => {
              const monday = mondayOf(col);
              return (
                <div
                  class="heat-col"
                  key={c}
                  role="row"
                  aria-label={monday && `Week of ${monday.toLocaleDateString(undefined, { day: "numeric", month: "short" })}`}
                >
                  {col.map((row, i) =>
                    row ? (
                      <span
                        key={row.date}
                        class={`heat-cell l${heatLevel(row)}`}
                        role="cell"
                        aria-label={`${short(row.date)}: ${formatAmount(row.intakeMl, unit)}`}
                        title={`${short(row.date)}: ${formatAmount(row.intakeMl, unit)}`}
                      />
                    ) : (
                      <span key={`pad-${i}`} class="heat-cell pad" role="cell" />
                    ),
                  )}
                </div>
              );
            })}
          </div>
        )}
        <div class="heat-legend">
          <div>Less</div>
          {[0, 1, 2, 3, 4].map((l) => (
            <span key={l} class={`heat-cell l${l}`} aria-hidden="true" />
          ))}
          <div>Goal</div>
        </div>
      </section>

      <p class="note">
        A streak counts days at 75% of your goal or more. Days off with little water don't break it.{" "}
        {snap.goalDays} goal {snap.goalDays === 1 ? "day" : "days"} so far.
      </p>
    </div>
  );
}
