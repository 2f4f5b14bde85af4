import type { JSX } from "preact";
import { useRef } from "preact/hooks";
import { AmountStepper } from "../shared/AmountStepper";
import { Icon, LineIcon } from "../shared/controls/Icon";
import { DrinkIcon } from "../shared/DrinkIcon";
import { formatAmount, formatStepAmount, formatUntil, unitOf } from "../shared/format";
import { Mascot } from "../shared/Mascot";
import { shortcutParts } from "../shared/shortcut";
import { DRINK_KINDS, drinkLabel, NEWS, newsFooter, newsItems } from "../shared/tables";
import { moodLine, nudgeLine, quietLabel } from "../shared/texts";
import type { CarryPayload, Mood, StateSnapshot } from "../shared/types";
import { useCountUp } from "./countUp";
import type { IslandSide } from "./Island";
import { kindColour, RING_THIRSTY, RING_WATER } from "./look";
import type { IslandModel, Toast as ToastData } from "./model";

const ICON_UNDO = "M5.5 4L2.5 7L5.5 10M2.5 7H10A3.5 3.5 0 0 1 10 14H7";
const ICON_SNOOZE = "M12.8 9.6A5.3 5.3 0 1 1 6.4 3.2A4.3 4.3 0 0 0 12.8 9.6Z";
const ICON_RESUME = "M5 3.5L12 8L5 12.5Z";
const ICON_OPEN = "M9 2.5H13.5V7M13.5 2.5L7.5 8.5M11.5 10V13.5H2.5V4.5H6";
const ICON_CHECK = "M3.5 8.5L6.5 11.5L12.5 4.5";

const pct = (progress: number) => Math.min(100, Math.round(Math.max(0, progress) * 100));

export function Ring({ size, progress, colour, pulse, label }: { size: number; progress: number; colour: string; pulse?: boolean; label?: string }): JSX.Element {
  const stroke = Math.max(2.5, size / 8);
  const r = (size - stroke) / 2;
  const c = 2 * Math.PI * r;
  const p = Math.min(1, Math.max(0, Number.isFinite(progress) ? progress : 0));
  return (
    <div class={`isl-ring${pulse ? " pulse" : ""}`} style={{ width: `${size}px`, height: `${size}px`, color: colour }}>
      <svg viewBox={`0 0 ${size} ${size}`} width={size} height={size} aria-hidden="true">
        <circle cx={size / 2} cy={size / 2} r={r} fill="none" stroke="rgba(255,255,255,0.14)" stroke-width={stroke} />
        <circle
          class="isl-ring-arc"
          cx={size / 2}
          cy={size / 2}
          r={r}
          fill="none"
          stroke="currentColor"
          stroke-width={stroke}
          stroke-linecap="round"
          stroke-dasharray={`${c * p} ${c}`}
          transform={`rotate(-90 ${size / 2} ${size / 2})`}
        />
      </svg>
      {label !== undefined && <div class="isl-ring-label">{label}</div>}
    </div>
  );
}

const ringColour = (snap: StateSnapshot) => (snap.mood === "thirsty" ? RING_THIRSTY : RING_WATER);

/** The resting pill; also the pill the carry overlay floats under the cursor. */
export function PillContent({ snap, side, blink, pulse, height }: { snap: StateSnapshot; side: IslandSide; blink: boolean; pulse: boolean; height: number }): JSX.Element {
  const s = snap.settings;
  if (side === "left") {
    return (
      <div class="isl-pill isl-pill-left">
        <span class="isl-grip" aria-hidden="true" />
        <Mascot tiny size={28} mood={snap.mood} fill={snap.progress} blink={blink} skin={s.skin} />
        <div class="isl-pill-num">{formatAmount(snap.intakeMl, s.unit, false)}</div>
        <Ring size={18} progress={snap.progress} colour={ringColour(snap)} pulse={pulse} />
      </div>
    );
  }
  return (
    <div class="isl-pill isl-pill-top">
      <span class="isl-grip" aria-hidden="true" />
      <Mascot tiny size={height - 6} mood={snap.mood} fill={snap.progress} blink={blink} skin={s.skin} />
      <div class="isl-pill-text">{`${formatAmount(snap.intakeMl, s.unit)} / ${formatAmount(snap.goalMl, s.unit)}`}</div>
      <Ring size={height - 14} progress={snap.progress} colour={ringColour(snap)} pulse={pulse} />
    </div>
  );
}

export function Collapsed({ model, snap, side, blink }: { model: IslandModel; snap: StateSnapshot; side: IslandSide; blink: boolean }): JSX.Element {
  return <PillContent snap={snap} side={side} blink={blink} pulse={model.pulse} height={snap.layout.collapsed.h} />;
}

export function Toast({ snap, side, toast }: { snap: StateSnapshot; side: IslandSide; toast: ToastData | null }): JSX.Element {
  if (!toast) return <div class="isl-toast empty" />;
  const s = snap.settings;
  const percent = pct(snap.progress);
  let line2 = `${formatAmount(snap.intakeMl, s.unit)} of ${formatAmount(snap.goalMl, s.unit)} · ${percent}%`;
  if (toast.goal && snap.streak > 1) line2 += ` · ${snap.streak}-day streak`;
  return (
    <div class={`isl-toast side-${side}`}>
      <Mascot
        size={62}
        mood={toast.goal ? "celebrating" : "drinking"}
        fill={snap.progress}
        skin={s.skin}
        hat={s.hat}
        className="enter"
      />
      <div class="isl-toast-text">
        {toast.goal ? (
          <strong class="isl-toast-title gold">Goal reached! You're glowing.</strong>
        ) : (
          <strong class="isl-toast-title">{`+${formatAmount(toast.ml, s.unit)} ${drinkLabel(toast.kind).toLowerCase()}`}</strong>
        )}
        <div class="isl-toast-line">{line2}</div>
      </div>
      {side === "top" && <Ring size={40} progress={snap.progress} colour={ringColour(snap)} label={String(percent)} />}
    </div>
  );
}

export function NewsPanel({ model, snap, side }: { model: IslandModel; snap: StateSnapshot; side: IslandSide }): JSX.Element {
  const note = NEWS[0]!;
  const s = snap.settings;
  return (
    <div class={`isl-news side-${side}`}>
      <div class="isl-news-head">
        <Mascot size={44} mood="happy" animate fill={snap.progress} skin={s.skin} hat={s.hat} />
        <div class="isl-news-title">
          <strong>{note.title}</strong>
          <div>{newsFooter(note)}</div>
        </div>
        <button type="button" class="isl-btn" onClick={() => model.close()}>
          Got it
        </button>
      </div>
      <ul class="isl-news-items">
        {newsItems(note, snap.layout.platform).map((item) => (
          <li key={item}>{item}</li>
        ))}
      </ul>
    </div>
  );
}

function Tool({ label, icon, disabled, onClick }: { label: string; icon: string; disabled?: boolean; onClick: () => void }): JSX.Element {
  return (
    <button type="button" class="isl-tool" aria-label={label} title={label} disabled={disabled} onClick={onClick}>
      <LineIcon d={icon} size={15} />
    </button>
  );
}

const held = (snap: StateSnapshot, now: number) =>
  snap.paused || (snap.snoozeUntil ?? 0) > now || (snap.meetingUntil ?? 0) > now || snap.quiet === "snoozed" || snap.quiet === "meeting" || snap.quiet === "paused";

/** The meta line's words for the reminders alone, said aloud when they change. */
export const reminderLine = (snap: StateSnapshot): string =>
  quietLabel(snap.quiet) ?? (snap.nextReminderAt != null ? `Next nudge ${formatUntil(snap.nextReminderAt)}` : "No more nudges today");

/** The meta line under the bar: the first of its cases that applies. */
export function metaLine(m: IslandModel, snap: StateSnapshot, now = Date.now() / 1000): { text: string; dot: boolean } {
  const unit = snap.settings.unit;
  if (m.preview) {
    return { text: `${formatAmount(snap.intakeMl + m.amount, unit)} after this ${drinkLabel(m.kind).toLowerCase()}`, dot: false };
  }
  if (m.asking) {
    return {
      text: snap.shortfallMl > 0 ? `About ${formatAmount(snap.shortfallMl, unit)} behind pace` : "Quick sip to stay on pace",
      dot: false,
    };
  }
  if (m.hotkey) {
    return { text: `${shortcutParts(snap.settings.shortcut).join(" + ")} again adds ${formatStepAmount(m.amount, unit)}`, dot: false };
  }
  if (snap.nextReminderAt != null && !snap.quiet) return { text: ` Next nudge ${formatUntil(snap.nextReminderAt, now)}`, dot: true };
  if (snap.progress >= 1) return { text: "All done for today", dot: false };
  const quiet = quietLabel(snap.quiet);
  if (quiet) return { text: quiet, dot: false };
  return { text: "No more nudges today", dot: false };
}

export function Panel({ model, snap, side, blink }: { model: IslandModel; snap: StateSnapshot; side: IslandSide; blink: boolean }): JSX.Element {
  const m = model;
  const s = snap.settings;
  const unit = s.unit;
  const goal = Math.max(1, snap.goalMl);
  const previewMl = m.preview ? m.amount : 0;
  const z = Math.min(100, (snap.intakeMl / goal) * 100);
  const ahead = m.preview ? Math.min(100 - z, (previewMl / goal) * 100) : 0;
  const shownMood: Mood = m.poked ? "poked" : snap.mood;
  const mood: Mood = m.asking && shownMood === "sleepy" ? "thirsty" : shownMood;
  const counted = useCountUp(snap.intakeMl);
  const meta = metaLine(m, snap);
  const colour = kindColour(m.kind);
  const charRef = useRef<HTMLDivElement>(null);
  const now = Date.now() / 1000;
  const kindIndex = Math.max(0, DRINK_KINDS.findIndex((r) => r.kind === m.kind));
  const label = drinkLabel(m.kind);

  const onMove = (e: PointerEvent) => {
    const box = charRef.current?.getBoundingClientRect();
    if (!box) return;
    m.setLook((e.clientX - (box.left + box.width / 2)) / 160, (e.clientY - (box.top + box.height / 2)) / 120);
  };

  const head = m.asking ? (
    <div class="isl-head asking">
      <div class="isl-nudge">{nudgeLine(m.level, m.seed)}</div>
      <button type="button" class="isl-btn" onClick={() => m.postpone()}>
        Later
      </button>
    </div>
  ) : (
    <div class="isl-head">
      <div class="isl-name">{s.petName || "Pluvo"}</div>
      {side === "top" && <div class="isl-mood">{moodLine(snap.mood, snap.progress)}</div>}
      <span class="isl-tools">
        <Tool label="Undo last drink" icon={ICON_UNDO} disabled={snap.entries.length === 0} onClick={() => void m.undo()} />
        {held(snap, now) ? (
          <Tool label="Resume reminders" icon={ICON_RESUME} onClick={() => void m.resume()} />
        ) : (
          <Tool label="Snooze for an hour" icon={ICON_SNOOZE} onClick={() => void m.snoozeHour()} />
        )}
        <Tool label="Open Pluvo" icon={ICON_OPEN} onClick={() => void m.openDashboard()} />
      </span>
    </div>
  );

  const paceMark = snap.expectedMl > 0 && snap.expectedMl < goal ? (snap.expectedMl / goal) * 100 : undefined;

  return (
    <div class={`isl-panel side-${side}`} onPointerMove={onMove} style={{ "--kind": colour.colour, "--kind-ink": colour.ink }}>
      <div class="isl-char" ref={charRef}>
        <Mascot
          size={side === "top" ? 96 : 52}
          mood={mood}
          fill={Math.min(1, snap.progress + previewMl / goal)}
          animate
          look={m.look}
          blink={blink}
          skin={s.skin}
          hat={s.hat}
          onClick={() => m.poke()}
        />
      </div>
      {head}
      <div class="isl-amount">
        <div class="isl-amount-num">{formatAmount(counted, unit, false)}</div>
        <div class="isl-amount-unit">{unitOf(counted, unit)}</div>
        <div class="isl-amount-goal">{`of ${formatAmount(snap.goalMl, unit)}`}</div>
        {snap.streak > 1 && (
          <span class="isl-streak" title={`${snap.streak}-day streak`}>
            <Icon name="flame" size={14} />
            {snap.streak}
          </span>
        )}
      </div>
      <div class="isl-bar" role="presentation">
        <span class="isl-bar-fill" style={{ width: `${z}%` }} />
        {ahead > 0 && <span class="isl-bar-ahead" style={{ left: `${z}%`, width: `${ahead}%` }} />}
        {paceMark !== undefined && <span class="isl-bar-pace" style={{ left: `${paceMark}%` }} title="Where you'd be on pace" />}
      </div>
      <div class="isl-meta">
        <div class="isl-meta-text">
          {meta.dot && <span class="isl-dot" aria-hidden="true" />}
          {meta.text}
        </div>
        <div class="isl-meta-pct">{`${Math.round(Math.min(100, z + ahead))}%`}</div>
      </div>
      <div class="isl-dock">
        <div class="isl-kinds" role="radiogroup" aria-label="Drink" style={{ "--kind-index": kindIndex }}>
          <span class="isl-kind-thumb" aria-hidden="true" />
          {DRINK_KINDS.map((row) => (
            <button
              type="button"
              key={row.kind}
              role="radio"
              aria-checked={row.kind === m.kind}
              aria-label={row.label}
              title={row.label}
              class={`isl-kind${row.kind === m.kind ? " selected" : ""}`}
              onClick={() => m.setKind(row.kind)}
            >
              <DrinkIcon kind={row.kind} size={16} />
            </button>
          ))}
        </div>
        <div class="isl-log" onPointerEnter={() => m.setPreview(true)} onPointerLeave={() => m.setPreview(false)}>
          <AmountStepper ml={m.amount} unit={unit} drink={label} className="isl-stepper" onChange={(ml) => m.setAmount(ml)} />
          <button
            type="button"
            class={`isl-cheers${m.done ? " done" : ""}`}
            aria-label={`Cheers! Add ${formatStepAmount(m.amount, unit)} of ${label.toLowerCase()}`}
            onFocus={() => m.setPreview(true)}
            onBlur={() => m.setPreview(false)}
            onClick={() => m.log()}
          >
            {m.done ? <LineIcon d={ICON_CHECK} size={16} /> : "Cheers!"}
          </button>
        </div>
      </div>
    </div>
  );
}

/** While the core drags the island: the two places it can go and the pill under the cursor. */
export function CarryOverlay({ carry, snap, blink }: { carry: CarryPayload; snap: StateSnapshot; blink: boolean }): JSX.Element {
  return (
    <div class="isl-carry" data-testid="carry">
      <span class={`isl-mark isl-mark-top${carry.side === "top" ? " on" : ""}`} />
      <span class={`isl-mark isl-mark-left${carry.side === "left" ? " on" : ""}`} />
      <div class="isl-float" style={{ left: `${carry.x}px`, top: `${carry.y}px` }}>
        <PillContent snap={snap} side="top" blink={blink} pulse={false} height={34} />
      </div>
    </div>
  );
}
