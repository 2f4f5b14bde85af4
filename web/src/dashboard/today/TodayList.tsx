import type { JSX } from "preact";
import { useEffect, useMemo, useRef, useState } from "preact/hooks";
import type { Bridge } from "../../shared/bridge";
import { Icon } from "../../shared/controls/Icon";
import { DrinkIcon } from "../../shared/DrinkIcon";
import { backAtText, formatAmount, formatTime, formatUntil } from "../../shared/format";
import { drinkLabel } from "../../shared/tables";
import { quietLabel } from "../../shared/texts";
import type { Entry, StateSnapshot } from "../../shared/types";
import { focusFirst } from "../focus";
import type { Go } from "../Shell";
import { isHeld } from "./held";

const ignore = () => undefined;

/** The line about the next nudge, also what the page says aloud when reminders change. */
export function nextLine(snap: StateSnapshot): string {
  const held = isHeld(snap);
  const quiet = quietLabel(snap.quiet);
  if (held) return `${quiet ?? "Paused"}. No nudges until you resume.`;
  if (quiet && snap.quiet !== "offhours") return `${quiet}. Nudges wait.`;
  if (snap.nextReminderAt != null) return `Next nudge ${formatUntil(snap.nextReminderAt)}`;
  if (snap.progress >= 1) return `Goal done. ${snap.settings.petName} is resting.`;
  if (snap.inWorkHours) return "No nudges planned. You're on pace.";
  return backAtText(snap.settings);
}

/** How many more rows each "Show earlier drinks" asks the core for. */
export const MORE_ROWS = 100;

/**
 * Today's rows, oldest first: the latest ones the snapshot carries, or as many as the user
 * asked to see, fetched again whenever the day's entries change. A day may hold any number of
 * drinks, so the list never holds more than was asked for.
 */
function useTodayRows(bridge: Bridge, snap: StateSnapshot): [Entry[], () => void] {
  const [want, setWant] = useState(0);
  const [fetched, setFetched] = useState<Entry[] | null>(null);
  const carried = snap.entries.length;
  const last = snap.entries[carried - 1];
  useEffect(() => setWant(0), [snap.date]);
  useEffect(() => {
    if (want <= carried) {
      setFetched(null);
      return;
    }
    let current = true;
    bridge.getEntries(want).then(
      (rows) => current && setFetched(rows),
      () => undefined,
    );
    return () => {
      current = false;
    };
  }, [bridge, want, carried, snap.entryCount, last?.at, last?.ml, last?.kind]);
  const rows = fetched && fetched.length > carried ? fetched : snap.entries;
  return [rows, () => setWant(rows.length + MORE_ROWS)];
}

/** Today's drinks, newest first, under the line about the next nudge. */
export function TodayList({ bridge, snap, go }: { bridge: Bridge; snap: StateSnapshot; go: Go }): JSX.Element {
  const s = snap.settings;
  const held = isHeld(snap);
  const quietDim = held || (snap.quiet != null && snap.quiet !== "offhours");
  const [rows, showEarlier] = useTodayRows(bridge, snap);
  const card = useRef<HTMLElement>(null);
  // The rows are rebuilt when they or their look change, not on every blink of the character.
  const list = useMemo(
    () =>
      rows.length === 0 ? (
        <div class="list-empty">No drinks yet. Your first glass makes {s.petName} very happy.</div>
      ) : (
        [...rows].reverse().map((e, i) => (
          <div class="list-row" key={`${e.at}-${rows.length - i}`}>
            <div class="list-time">{formatTime(e.at)}</div>
            <DrinkIcon kind={e.kind} size={14} />
            <div class="list-text">
              <strong>+{formatAmount(e.ml, s.unit)}</strong> {drinkLabel(e.kind).toLowerCase()}
            </div>
            {i === 0 && (
              <button
                type="button"
                class="btn ghost small"
                title="Remove this drink"
                onClick={() => {
                  void bridge.undoLast().catch(ignore);
                  // The row and its button go; the list's heading stays to hold focus.
                  focusFirst(card.current, ".list-head h2");
                }}
              >
                <Icon name="undo" size={14} /> Undo
              </button>
            )}
          </div>
        ))
      ),
    [rows, s.unit, s.petName, bridge],
  );

  return (
    <section class="card list" ref={card}>
      <header class="list-head">
        <h2>Today</h2>
        <div class="muted">
          {snap.entryCount} {snap.entryCount === 1 ? "drink" : "drinks"}
        </div>
      </header>
      <div class={`list-row next${quietDim ? " dim" : ""}`}>
        <div class="list-time">{snap.nextReminderAt != null && !held ? formatTime(snap.nextReminderAt) : ""}</div>
        <Icon name="bell" size={14} />
        <div class="list-text">{nextLine(snap)}</div>
        <button type="button" class="btn ghost small" onClick={() => go("settings", "reminders")}>
          Reminders
        </button>
      </div>
      {list}
      {rows.length < snap.entryCount && (
        <button type="button" class="btn ghost small list-more" onClick={showEarlier}>
          Show earlier drinks ({snap.entryCount - rows.length} more)
        </button>
      )}
    </section>
  );
}
