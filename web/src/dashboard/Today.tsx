import type { JSX } from "preact";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { Confetti } from "../shared/controls/Confetti";
import { Icon } from "../shared/controls/Icon";
import { KeyCap } from "../shared/controls/basic";
import { DrinkIcon } from "../shared/DrinkIcon";
import {
  backAtText,
  formatAmount,
  formatStepAmount,
  formatTime,
  formatUntil,
  ozToMl,
  unitOf,
} from "../shared/format";
import { useBlink, useFlash } from "../shared/hooks";
import { Mascot } from "../shared/Mascot";
import { playDrankSounds, playOn, soundPoke } from "../shared/sounds";
import { DRINK_KINDS, drinkLabel } from "../shared/tables";
import { moodLine, quietLabel } from "../shared/texts";
import type { Bridge } from "../shared/bridge";
import type { DrinkKind, Entry, Mood, StateSnapshot } from "../shared/types";
import { greeting } from "./greeting";
import type { PageProps } from "./Shell";
import { isTyping } from "./typing";

const ignore = () => undefined;

/** Paused, snoozed or in a meeting: reminders wait for the user. */
export const isHeld = (snap: StateSnapshot): boolean =>
  snap.paused || snap.snoozeUntil != null || snap.meetingUntil != null;

function KindMenu({ kind, onKind }: { kind: DrinkKind; onKind: (k: DrinkKind) => void }): JSX.Element {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  // Listens from the moment the list is in the page, before it is painted: a key pressed as
  // soon as the menu shows (Escape at once) must not slip past an effect still waiting for a frame.
  useLayoutEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
    };
    document.addEventListener("mousedown", onDown);
    window.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      window.removeEventListener("keydown", onKey);
    };
  }, [open]);
  return (
    <div class="kind-menu" ref={box}>
      <button type="button" class="btn kind-button" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
        <DrinkIcon kind={kind} />
        <span>{drinkLabel(kind)}</span>
        <Icon name="chevron" size={14} />
      </button>
      {open && (
        <ul class="kind-list" role="menu" aria-label="Drink">
          {DRINK_KINDS.map((row) => (
            <li key={row.kind} role="none">
              <button
                type="button"
                role="menuitemradio"
                aria-checked={row.kind === kind}
                class="kind-item"
                onClick={() => {
                  onKind(row.kind);
                  setOpen(false);
                }}
              >
                <DrinkIcon kind={row.kind} />
                <span>{row.label}</span>
                <span class="kind-check">{row.kind === kind && <Icon name="check" size={14} />}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

/** Keeps digits and one decimal point. */
export const amountText = (text: string): string => {
  const kept = text.replace(/[^0-9.]/g, "");
  const dot = kept.indexOf(".");
  return dot < 0 ? kept : kept.slice(0, dot + 1) + kept.slice(dot + 1).replace(/\./g, "");
};

function OtherForm({ unit, onLog }: { unit: "ml" | "oz"; onLog: (ml: number) => void }): JSX.Element {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const value = Number(text);
  const ok = text !== "" && Number.isFinite(value) && value > 0;
  useEffect(() => {
    if (open) field.current?.focus();
  }, [open]);
  const close = () => {
    setOpen(false);
    setText("");
  };
  if (!open) {
    return (
      <button type="button" class="btn glass other" onClick={() => setOpen(true)}>
        Other
      </button>
    );
  }
  return (
    <form
      class="other-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (!ok) return;
        onLog(unit === "oz" ? ozToMl(value) : Math.round(value));
        close();
      }}
    >
      <input
        ref={field}
        class="field other-field"
        type="text"
        inputMode="decimal"
        placeholder="Amount"
        aria-label={`Amount in ${unit}`}
        value={text}
        onInput={(e) => {
          const t = amountText(e.currentTarget.value);
          setText(t);
          if (e.currentTarget.value !== t) e.currentTarget.value = t;
        }}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            close();
          }
        }}
        onBlur={() => {
          if (field.current?.value === "") close();
        }}
      />
      <span class="other-unit">{unit}</span>
      <button type="submit" class="btn primary" disabled={!ok}>
        Add
      </button>
    </form>
  );
}

function paceLine(snap: StateSnapshot): JSX.Element {
  const unit = snap.settings.unit;
  if (snap.progress >= 1) return <span>Goal reached. Anything more is a bonus.</span>;
  if (snap.expectedMl <= 0) {
    return <span>{snap.inWorkHours ? "Your day is just starting." : "Pace starts with your active hours."}</span>;
  }
  if (snap.shortfallMl > 0) {
    return (
      <span>
        <i class="dot warm" aria-hidden="true" />
        About {formatAmount(snap.shortfallMl, unit)} behind pace
      </span>
    );
  }
  return (
    <span>
      <i class="dot good" aria-hidden="true" />
      On pace{snap.shortfallMl < -100 ? `, ${formatAmount(-snap.shortfallMl, unit)} ahead` : ""}
    </span>
  );
}

function nextLine(snap: StateSnapshot): string {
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

export function Today({ bridge, snap, active, go }: PageProps): JSX.Element {
  const s = snap.settings;
  const [kind, setKind] = useState<DrinkKind>("water");
  const [face, flash] = useFlash<Mood>(1100);
  const [bursts, setBursts] = useState(0);
  const [hops, setHops] = useState(0);
  const snapRef = useRef(snap);
  snapRef.current = snap;
  const kindRef = useRef(kind);
  kindRef.current = kind;

  const log = (ml: number, k: DrinkKind = kindRef.current) => void bridge.logDrink(ml, k, "dashboard").catch(ignore);

  useEffect(
    () =>
      bridge.onDrank((d) => {
        if (d.source !== "dashboard") return;
        playDrankSounds("dashboard", snapRef.current, d);
        if (d.crossedGoal) setBursts((n) => n + 1);
        else setHops((n) => n + 1);
      }),
    [bridge],
  );

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey || e.altKey || e.metaKey || e.repeat || isTyping(e.target)) return;
      const i = ["1", "2", "3"].indexOf(e.key);
      const ml = snapRef.current.settings.glasses[i];
      if (i < 0 || ml === undefined) return;
      e.preventDefault();
      log(ml);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [bridge]);

  const mood = face ?? snap.mood;
  const blink = useBlink(!["sleepy", "drinking", "celebrating"].includes(mood));
  const held = isHeld(snap);
  const quietDim = held || (snap.quiet != null && snap.quiet !== "offhours");
  const now = new Date();
  const p = Math.round(snap.progress * 100);
  const expectedShare = snap.goalMl > 0 ? snap.expectedMl / snap.goalMl : 0;
  const [rows, showEarlier] = useTodayRows(bridge, snap);
  // The rows are rebuilt when they or their look change, not on every blink of the character.
  const list = useMemo(
    () =>
      rows.length === 0 ? (
        <div class="list-empty">No drinks yet. Your first glass makes {s.petName} very happy.</div>
      ) : (
        [...rows].reverse().map((e, i) => (
          <div class="list-row" key={`${e.at}-${rows.length - i}`}>
            <span class="list-time">{formatTime(e.at)}</span>
            <DrinkIcon kind={e.kind} size={14} />
            <span class="list-text">
              <strong>+{formatAmount(e.ml, s.unit)}</strong> {drinkLabel(e.kind).toLowerCase()}
            </span>
            {i === 0 && (
              <button type="button" class="btn ghost small" title="Remove this drink" onClick={() => void bridge.undoLast().catch(ignore)}>
                <Icon name="undo" size={14} /> Undo
              </button>
            )}
          </div>
        ))
      ),
    [rows, s.unit, s.petName, bridge],
  );
  const hopClass = snap.mood !== "celebrating" && hops > 0 ? (hops % 2 ? "hop-a" : "hop-b") : undefined;

  return (
    <div class="page today">
      <header class="page-head">
        <div>
          <h1 class="page-title">{greeting(now.getHours())}</h1>
          <div class="page-sub">
            {now.toLocaleDateString(undefined, { weekday: "long", month: "long", day: "numeric" })}
          </div>
        </div>
        <div class="head-actions">
          <button type="button" class="btn" title="Shows a real reminder now" onClick={() => void bridge.testReminder().catch(ignore)}>
            <Icon name="bell" size={14} /> Test reminder
          </button>
          {held ? (
            <button type="button" class="btn" onClick={() => void bridge.resume().catch(ignore)}>
              <Icon name="play" size={14} /> Resume
            </button>
          ) : (
            <button type="button" class="btn" title="No reminders until tomorrow" onClick={() => void bridge.pauseToday().catch(ignore)}>
              <Icon name="pause" size={14} /> Pause today
            </button>
          )}
        </div>
      </header>

      <section class="card hero">
        <div class={`stage${snap.mood === "thirsty" ? " warm" : ""}`}>
          <Mascot
            mood={mood}
            fill={snap.progress}
            size={168}
            animate={active}
            blink={blink}
            skin={s.skin}
            hat={s.hat}
            className={hopClass}
            onClick={() => {
              flash("poked");
              playOn("dashboard", snapRef.current, soundPoke);
            }}
          />
          {bursts > 0 && <Confetti key={bursts} />}
        </div>
        <div class="hero-text">
          <div class="hero-mood">
            <strong>{s.petName}</strong> · {moodLine(mood, snap.progress)}
          </div>
          <div class="hero-amount">
            <span class="big-number">{formatAmount(snap.intakeMl, s.unit, false)}</span>
            <span class="big-unit">{unitOf(snap.intakeMl, s.unit)}</span>
          </div>
          <div class="hero-of">
            of {formatAmount(snap.goalMl, s.unit)} · {p}%
          </div>
          <div class="meter" title={`${p}% of your goal`}>
            <div class="meter-fill" style={{ width: `${Math.min(100, snap.progress * 100)}%` }} />
            {snap.expectedMl > 0 && snap.expectedMl < snap.goalMl && (
              <div class="meter-pace" style={{ left: `${expectedShare * 100}%` }} title="Where your pace says you'd be" />
            )}
          </div>
          <div class="pace-line">{paceLine(snap)}</div>
          <div class="log-row" role="group" aria-label="Add a drink">
            <KindMenu kind={kind} onKind={setKind} />
            {s.glasses.slice(0, 3).map((ml, i) => {
              const amount = formatStepAmount(ml, s.unit);
              return (
                <button
                  type="button"
                  key={i}
                  class={`btn glass${i === 1 ? " main" : ""}`}
                  title={`Add ${amount} of ${drinkLabel(kind).toLowerCase()} (key ${i + 1})`}
                  onClick={() => log(ml)}
                >
                  +{amount}
                  <KeyCap text={String(i + 1)} />
                </button>
              );
            })}
            <OtherForm unit={s.unit} onLog={(ml) => log(ml)} />
          </div>
        </div>
      </section>

      <section class="card list">
        <header class="list-head">
          <h2>Today</h2>
          <span class="muted">
            {snap.entryCount} {snap.entryCount === 1 ? "drink" : "drinks"}
          </span>
        </header>
        <div class={`list-row next${quietDim ? " dim" : ""}`}>
          <span class="list-time">{snap.nextReminderAt != null && !held ? formatTime(snap.nextReminderAt) : ""}</span>
          <Icon name="bell" size={14} />
          <span class="list-text">{nextLine(snap)}</span>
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
    </div>
  );
}
