import type { JSX } from "preact";
import { Confetti } from "../../shared/controls/Confetti";
import { KeyCap } from "../../shared/controls/basic";
import { formatAmount, formatStepAmount, unitOf } from "../../shared/format";
import { Mascot } from "../../shared/Mascot";
import { drinkLabel } from "../../shared/tables";
import { moodLine } from "../../shared/texts";
import type { DrinkKind, Mood, StateSnapshot } from "../../shared/types";
import { KindMenu } from "./KindMenu";
import { OtherForm } from "./OtherForm";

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

export interface HeroCardProps {
  snap: StateSnapshot;
  /** The face shown: a flash (poked) over the snapshot's mood. */
  mood: Mood;
  blink: boolean;
  active: boolean;
  /** The hop after a drink, alternating so each one plays anew. */
  hopClass: string | undefined;
  /** Counts the goals crossed here: each one throws new confetti. */
  bursts: number;
  onPoke: () => void;
  kind: DrinkKind;
  onKind: (k: DrinkKind) => void;
  log: (ml: number) => void;
}

/** The buddy, today's amount against the goal and pace, and the buttons that add a drink. */
export function HeroCard({ snap, mood, blink, active, hopClass, bursts, onPoke, kind, onKind, log }: HeroCardProps): JSX.Element {
  const s = snap.settings;
  const p = Math.round(snap.progress * 100);
  const expectedShare = snap.goalMl > 0 ? snap.expectedMl / snap.goalMl : 0;
  return (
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
          onClick={onPoke}
        />
        {bursts > 0 && <Confetti key={bursts} />}
      </div>
      <div class="hero-text">
        <div class="hero-mood">
          <strong>{s.petName}</strong> · {moodLine(mood, snap.progress)}
        </div>
        <div class="hero-amount">
          <div class="big-number">{formatAmount(snap.intakeMl, s.unit, false)}</div>
          <div class="big-unit">{unitOf(snap.intakeMl, s.unit)}</div>
        </div>
        <div class="hero-of">
          of {formatAmount(snap.goalMl, s.unit)} · {p}%
        </div>
        <div
          class="meter"
          role="progressbar"
          title={`${p}% of your goal`}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.min(100, p)}
          aria-valuetext={`${formatAmount(snap.intakeMl, s.unit)} of ${formatAmount(snap.goalMl, s.unit)}, ${p}%`}
        >
          <div class="meter-fill" style={{ width: `${Math.min(100, snap.progress * 100)}%` }} />
          {snap.expectedMl > 0 && snap.expectedMl < snap.goalMl && (
            <div class="meter-pace" style={{ left: `${expectedShare * 100}%` }} title="Where your pace says you'd be" />
          )}
        </div>
        <div class="pace-line">{paceLine(snap)}</div>
        <div class="log-row" role="group" aria-label="Add a drink">
          <KindMenu kind={kind} onKind={onKind} />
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
  );
}
