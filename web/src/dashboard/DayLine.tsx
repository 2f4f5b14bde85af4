import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { formatAmount, formatMinuteOfDay, formatTime, formatUntil } from "../shared/format";
import type { StateSnapshot } from "../shared/types";

const minuteOf = (d: Date) => d.getHours() * 60 + d.getMinutes() + d.getSeconds() / 60;

/** Where minutes of the day sit on the track: at least 30 minutes wide. */
export function dayScale(startMin: number, endMin: number): (m: number) => number {
  const start = startMin;
  const end = Math.max(start + 30, endMin);
  return (m) => Math.min(1, Math.max(0, (m - start) / (end - start)));
}

export function DayLine({ snap, onTest }: { snap: StateSnapshot; onTest: () => void }): JSX.Element {
  const s = snap.settings;
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const t = setInterval(() => setNow(new Date()), 30000);
    return () => clearInterval(t);
  }, []);
  const start = s.workStartMin;
  const end = Math.max(start + 30, s.workEndMin);
  const at = dayScale(start, end);
  const nowMin = minuteOf(now);
  const pct = (m: number) => `${(at(m) * 100).toFixed(2)}%`;
  const inside = start <= nowMin && nowMin <= end;
  const head =
    snap.nextReminderAt != null
      ? `Next nudge ${formatUntil(snap.nextReminderAt)}`
      : inside
        ? "No more nudges planned today"
        : "Outside your active hours";
  const minuteOfUnix = (t: number) => minuteOf(new Date(t * 1000));
  return (
    <div class="dayline card">
      <div class="dayline-head">
        <strong>{head}</strong>
        <button type="button" class="btn" onClick={onTest}>
          Send a test reminder
        </button>
      </div>
      <div class="dayline-track">
        <div class="dayline-fill" style={{ width: nowMin < start ? "0%" : pct(nowMin) }} />
        {/* Marks a screen reader finds too, each named by what its tooltip says and when. */}
        {snap.entries.map((e, i) => (
          <span
            key={i}
            class="dayline-drink"
            style={{ left: pct(minuteOfUnix(e.at)) }}
            title={formatAmount(e.ml, s.unit)}
            role="img"
            aria-label={`${formatAmount(e.ml, s.unit)} at ${formatTime(e.at)}`}
          />
        ))}
        {snap.nextReminderAt != null && (
          <span
            class="dayline-next"
            style={{ left: pct(minuteOfUnix(snap.nextReminderAt)) }}
            title="Next nudge"
            role="img"
            aria-label={`Next nudge at ${formatTime(snap.nextReminderAt)}`}
          />
        )}
        {inside && <span class="dayline-now" style={{ left: pct(nowMin) }} />}
      </div>
      <div class="dayline-scale">
        <div>{formatMinuteOfDay(start)}</div>
        <div class="dayline-key">
          <i class="key-drink" /> drinks <i class="key-next" /> next nudge
        </div>
        <div>{formatMinuteOfDay(end)}</div>
      </div>
    </div>
  );
}
