import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "../shared/bridge";
import { Confetti } from "../shared/controls/Confetti";
import { Section, Segmented, SettingsRow, Switch } from "../shared/controls/basic";
import { NumberField } from "../shared/controls/NumberField";
import { Slider } from "../shared/controls/Slider";
import { TimeField } from "../shared/controls/TimeField";
import { DrinkPicker } from "../shared/DrinkPicker";
import { backAtText, formatAmount, formatUntil } from "../shared/format";
import { useActive, useBlink } from "../shared/hooks";
import { Mascot } from "../shared/Mascot";
import { ShortcutRecorder } from "../shared/ShortcutRecorder";
import { playDrankSounds, playOn, soundPoke } from "../shared/sounds";
import { moodLine, quietLabel } from "../shared/texts";
import type { DrinkKind, Settings, StateSnapshot, Unit } from "../shared/types";
import { useAppState } from "../shared/useAppState";
import { usePoke } from "../stub/usePoke";
import "./dashboard.css";

// Core limits, so the page never offers a value the core would change.
const GLASS_MIN = 30;
const GLASS_MAX = 1500;

function Today({ bridge, snap }: { bridge: Bridge; snap: StateSnapshot }): JSX.Element {
  const s = snap.settings;
  const [kind, setKind] = useState<DrinkKind>("water");
  const [ml, setMl] = useState(s.glasses[1] ?? 250);
  const [poked, poke] = usePoke();
  const [burst, setBurst] = useState(0);
  const active = useActive();
  const mood = poked ?? snap.mood;
  const blink = useBlink(!["sleepy", "drinking", "celebrating"].includes(snap.mood));
  const snapRef = useRef(snap);
  snapRef.current = snap;

  useEffect(
    () =>
      bridge.onDrank((drank) => {
        playDrankSounds("dashboard", snapRef.current, drank);
        if (drank.crossedGoal) setBurst((n) => n + 1);
      }),
    [bridge],
  );

  const quiet = quietLabel(snap.quiet);
  return (
    <Section title="Today" aside={<span class="amount">{`${formatAmount(snap.intakeMl, s.unit)} of ${formatAmount(snap.goalMl, s.unit)}`}</span>}>
      <div class="today">
        <div class="stage">
          <Mascot
            mood={mood}
            fill={snap.progress}
            size={168}
            animate={active}
            blink={blink}
            skin={s.skin}
            hat={s.hat}
            onClick={() => {
              poke();
              playOn("dashboard", snapRef.current, soundPoke);
            }}
          />
          {burst > 0 && <Confetti key={burst} />}
        </div>
        <div class="today-text">
          <h1 class="pet-name">{s.petName}</h1>
          <p class="mood-line">{moodLine(mood, snap.progress)}</p>
          {quiet && <p class="quiet">{quiet}</p>}
          {!snap.inWorkHours && <p class="quiet">{backAtText(s)}</p>}
          {snap.nextReminderAt != null && <p class="hint">Next nudge {formatUntil(snap.nextReminderAt)}</p>}
          <DrinkPicker
            kind={kind}
            ml={ml}
            unit={s.unit}
            onKind={setKind}
            onMl={setMl}
            onLog={() => void bridge.logDrink(ml, kind, "dashboard").catch(() => undefined)}
          />
        </div>
      </div>
    </Section>
  );
}

function SettingsStub({ bridge, s }: { bridge: Bridge; s: Settings }): JSX.Element {
  // Settings always go to the core as the whole record.
  const update = (patch: Partial<Settings>) => bridge.updateSettings({ ...s, ...patch }).catch(() => undefined);
  return (
    <Section title="Settings">
      <SettingsRow label="Sounds" control={<Switch label="Sounds" checked={s.sounds} onChange={(sounds) => update({ sounds })} />} />
      <SettingsRow
        label="Units"
        control={
          <Segmented<Unit>
            label="Units"
            value={s.unit}
            options={[
              ["ml", "ml"],
              ["oz", "oz"],
            ]}
            onChange={(unit) => update({ unit })}
          />
        }
      />
      <SettingsRow
        label="Daily goal"
        control={
          <Slider
            label="Daily goal"
            value={s.goalMl}
            min={500}
            max={6000}
            step={250}
            format={(v) => formatAmount(v, s.unit)}
            onChange={(goalMl) => update({ goalMl })}
          />
        }
      />
      <SettingsRow
        label="Glasses"
        hint="The tray's quick amounts"
        control={
          <div class="glasses">
            {s.glasses.map((g, i) => (
              <NumberField
                key={i}
                label={`Glass ${i + 1}`}
                value={g}
                min={GLASS_MIN}
                max={GLASS_MAX}
                suffix="ml"
                onChange={(v) => update({ glasses: s.glasses.map((old, j) => (j === i ? v : old)) })}
              />
            ))}
          </div>
        }
      />
      <SettingsRow label="Day starts" control={<TimeField label="Day starts" value={s.workStartMin} onChange={(workStartMin) => update({ workStartMin })} />} />
      <SettingsRow label="Shortcut" stacked control={<ShortcutRecorder value={s.shortcut} onSave={(keys) => bridge.setShortcut(keys)} />} />
    </Section>
  );
}

export function Dashboard({ bridge }: { bridge: Bridge }): JSX.Element {
  const snap = useAppState(bridge);
  if (!snap) return <div class="frame" />;
  return (
    <div class="frame">
      <header class="top" data-pluvo-drag-region>
        <span class="brand">Pluvo</span>
      </header>
      <main class="pages">
        <Today bridge={bridge} snap={snap} />
        <SettingsStub bridge={bridge} s={snap.settings} />
      </main>
    </div>
  );
}
