import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "../shared/bridge";
import { Icon } from "../shared/controls/Icon";
import { TimeField } from "../shared/controls/TimeField";
import { Segmented, Switch } from "../shared/controls/basic";
import { formatAmount } from "../shared/format";
import { Mascot } from "../shared/Mascot";
import { ShortcutRecorder } from "../shared/ShortcutRecorder";
import { packagedLogin } from "../shared/texts";
import { playOn, soundGoal } from "../shared/sounds";
import { SKINS, isUnlocked } from "../shared/tables";
import type { RemindMode, Settings, StateSnapshot, Unit } from "../shared/types";
import { currentAddress, STEPS } from "./address";
import { OnboardingPreview, previewScene, type Test } from "./OnboardingPreview";
import {
  ACTIVITIES,
  GOAL_MAX,
  GOAL_MIN,
  GOAL_STEP,
  HOME_PRESETS,
  INTERVALS,
  WEIGHT_MAX,
  WEIGHT_MIN,
  WEIGHT_STEP,
  flowSettings,
  homeOf,
  randomName,
  shownName,
  suggest,
  type Activity,
  type Home,
} from "./onboardingModel";
import { isTyping } from "./typing";
import { UntilField } from "./UntilField";

const ignore = () => undefined;
const INTRO_MS = 3200;
const BEAT_MS = 700;
const TEST_FANFARE_MS = 380;
const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

export interface OnboardingProps {
  bridge: Bridge;
  snap: StateSnapshot;
  /** Over a store used before: the stored goal stays until weight or activity change. */
  replay: boolean;
}

const HOME_CHOICES: readonly (readonly [Home, string])[] = [
  ["island", "Top"],
  ["pet", "Desktop"],
  ["both", "Both"],
  ["tucked", "Tucked away"],
];

function homeText(home: Home, name: string): string {
  switch (home) {
    case "island":
      return "A small island at the top of your screen. It peeks out to remind you; hover to add a glass.";
    case "pet":
      return "On your desktop, walking along the taskbar. Drag it, throw it, pet it. It comes over when it's time to drink.";
    case "both":
      return "Reminders up top, and a friend walking along the taskbar below.";
    case "tucked":
      return `${name} hides at the edge of your screen. A slim pill stays there: click it to log, drag it to move it.`;
    default:
      return "Pick a home. You can change it any time.";
  }
}

function lookText(home: Home, side: string): string {
  if (home === "pet") return "Look at your desktop ↓";
  if (home === "tucked") return `Look at the ${side} edge of your screen`;
  return "Look at the top of your screen ↑";
}

export function Onboarding({ bridge, snap, replay }: OnboardingProps): JSX.Element {
  const [start] = useState(() => {
    const a = currentAddress();
    return { intro: a.step === undefined, step: a.step ? STEPS.indexOf(a.step) : 0, replay };
  });
  const [intro, setIntro] = useState(start.intro);
  const [step, setStep] = useState(start.step);
  const [dir, setDir] = useState(1);
  // Only what the flow changed; everything else comes from the core's latest snapshot.
  const [edits, setEdits] = useState<Partial<Settings>>(() => (start.replay ? {} : { goalMl: suggest(70, "chill") }));
  const [weight, setWeight] = useState(70);
  const [activity, setActivity] = useState<Activity>("chill");
  const [test, setTest] = useState<Test>("idle");
  const [drank, setDrank] = useState(false);
  const [beat, setBeat] = useState(false);

  const working: Settings = flowSettings(snap.settings, edits);
  const name = shownName(working.petName);
  const stepId = STEPS[step]!;
  const home = homeOf(working);

  // Handlers outside render read the latest values.
  const live = useRef({ snap, edits, step, test, intro, working });
  live.current = { snap, edits, step, test, intro, working };

  const send = (next: Partial<Settings>, extra: Partial<Settings> = {}) =>
    void bridge.updateSettings({ ...flowSettings(live.current.snap.settings, next), ...extra }).catch(ignore);

  const edit = (patch: Partial<Settings>) => {
    const next = { ...live.current.edits, ...patch };
    live.current.edits = next;
    setEdits(next);
    return next;
  };
  const commit = (patch: Partial<Settings>) => send(edit(patch));
  const finish = () => send(live.current.edits, { onboarded: true });

  const move = (delta: number) => {
    const from = live.current.step;
    const target = clamp(from + delta, 0, STEPS.length - 1);
    if (target === from) return;
    const w = live.current.working;
    if (STEPS[from] === "goal") commit({ goalMl: w.goalMl, unit: w.unit });
    if (STEPS[from] === "meet") commit({ petName: shownName(w.petName) });
    setDir(delta > 0 ? 1 : -1);
    setStep(target);
  };

  const allowed = stepId !== "meet" || working.petName.trim() !== "";
  const next = () => {
    if (live.current.intro) return setIntro(false);
    const w = live.current.working;
    if (STEPS[live.current.step] === "meet" && w.petName.trim() === "") return;
    if (STEPS[live.current.step] === "keys") finish();
    else move(1);
  };

  useEffect(() => {
    if (!intro) return;
    const t = setTimeout(() => setIntro(false), INTRO_MS);
    return () => clearTimeout(t);
  }, [intro]);

  useEffect(() => {
    if (intro) return;
    setBeat(false);
    const t = setTimeout(() => setBeat(true), BEAT_MS);
    return () => clearTimeout(t);
  }, [step, intro]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Enter" && !e.shiftKey) {
        e.preventDefault();
        next();
      } else if (e.key === "Escape" && !live.current.intro && !isTyping(e.target)) {
        e.preventDefault();
        move(-1);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  useEffect(
    () =>
      bridge.onDrank(() => {
        const { step: at, test: t, working: w, snap: sn } = live.current;
        if (STEPS[at] === "home" && t === "sent") {
          setTest("done");
          if (w.sounds) setTimeout(() => playOn("dashboard", { ...sn, settings: w }, soundGoal), TEST_FANFARE_MS);
        } else if (STEPS[at] === "keys") {
          setDrank(true);
        }
      }),
    [bridge],
  );

  const goal = working.goalMl;
  const setGoalFrom = (kg: number, act: Activity) => edit({ goalMl: suggest(kg, act) });
  const weightText = working.unit === "oz" ? `${Math.round(weight * 2.2046)} lb` : `${weight} kg`;
  const scene = previewScene({ step: stepId, home, beat: beat && !intro, test, drank, name });

  if (intro) {
    return (
      <main class="frame flow">
        <div class="flow-wallpaper" />
        <div class="drag-strip flow-drag" data-pluvo-drag-region="" />
        <button type="button" class="intro" aria-label="Hello! Continue" onClick={() => setIntro(false)}>
          <Mascot mood="happy" fill={0.6} size={128} pose="wave" className="enter" animate skin={working.skin} hat={working.hat} />
          <svg class="hello" viewBox="0 0 220 80" aria-hidden="true">
            <text x="110" y="58" text-anchor="middle">
              hello
            </text>
          </svg>
        </button>
      </main>
    );
  }

  let panel: JSX.Element;
  switch (stepId) {
    case "meet":
      panel = (
        <>
          <h1 class="flow-title">Meet {name}.</h1>
          <p class="flow-text">A tiny water buddy that nudges you to drink, and knows when you're busy.</p>
          <div class="flow-row">
            <span class="flow-label">Name</span>
            <input
              class="field flow-name"
              type="text"
              maxLength={20}
              spellcheck={false}
              aria-label="Name"
              value={working.petName}
              ref={(el) => {
                if (el && !el.dataset.focused) {
                  el.dataset.focused = "1";
                  el.focus();
                }
              }}
              onFocus={(e) => e.currentTarget.select()}
              onInput={(e) => edit({ petName: e.currentTarget.value })}
            />
            <button type="button" class="btn" title="Random name" aria-label="Random name" onClick={() => edit({ petName: randomName(working.petName) })}>
              <Icon name="dice" />
            </button>
          </div>
          <div class="flow-row">
            <span class="flow-label">Flavour</span>
            <div class="swatches small">
              {SKINS.map((skin) => {
                const open = isUnlocked(skin, { bestStreak: snap.bestStreak, goalDays: snap.goalDays });
                return (
                  <button
                    type="button"
                    key={skin.id}
                    class={`swatch${skin.id === working.skin ? " current" : ""}`}
                    style={{ background: `linear-gradient(${skin.top}, ${skin.bottom})` }}
                    disabled={!open}
                    aria-pressed={skin.id === working.skin}
                    aria-label={skin.name}
                    title={open ? skin.name : `${skin.name}: ${skin.unlock?.text ?? ""}`}
                    onClick={() => commit({ skin: skin.id })}
                  >
                    {!open && <Icon name="lock" size={12} />}
                  </button>
                );
              })}
            </div>
          </div>
        </>
      );
      break;
    case "goal":
      panel = (
        <>
          <h1 class="flow-title">A goal you'll actually hit.</h1>
          <p class="flow-text">
            About {Math.max(1, Math.round(goal / 250))} glasses a day. A friendly starting point, not medical advice.
          </p>
          <div class="flow-row">
            <span class="flow-label">Daily goal</span>
            <button type="button" class="btn" aria-label="Less" onClick={() => edit({ goalMl: clamp(goal - GOAL_STEP, GOAL_MIN, GOAL_MAX) })}>
              <Icon name="minus" />
            </button>
            <span class="flow-value">{formatAmount(goal, working.unit)}</span>
            <button type="button" class="btn" aria-label="More" onClick={() => edit({ goalMl: clamp(goal + GOAL_STEP, GOAL_MIN, GOAL_MAX) })}>
              <Icon name="plus" />
            </button>
            <Segmented<Unit>
              size="small"
              label="Unit"
              value={working.unit}
              options={[
                ["ml", "ml"],
                ["oz", "oz"],
              ]}
              onChange={(unit) => edit({ unit })}
            />
          </div>
          <div class="flow-row">
            <span class="flow-label">Suggest from</span>
            <button
              type="button"
              class="btn"
              onClick={() => {
                const kg = clamp(weight - WEIGHT_STEP, WEIGHT_MIN, WEIGHT_MAX);
                setWeight(kg);
                setGoalFrom(kg, activity);
              }}
            >
              Lighter
            </button>
            <span class="flow-value">{weightText}</span>
            <button
              type="button"
              class="btn"
              onClick={() => {
                const kg = clamp(weight + WEIGHT_STEP, WEIGHT_MIN, WEIGHT_MAX);
                setWeight(kg);
                setGoalFrom(kg, activity);
              }}
            >
              Heavier
            </button>
            <Segmented<Activity>
              size="small"
              label="Activity"
              value={activity}
              options={ACTIVITIES}
              onChange={(a) => {
                setActivity(a);
                setGoalFrom(weight, a);
              }}
            />
          </div>
        </>
      );
      break;
    case "day":
      panel = (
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
      break;
    case "home":
      panel = (
        <>
          <h1 class="flow-title">Where should {name} live?</h1>
          <p class="flow-text">{homeText(home, name)}</p>
          <div class="flow-row">
            <span class="flow-label">Home</span>
            <Segmented<Home>
              label="Home"
              value={home}
              options={HOME_CHOICES}
              onChange={(h) => {
                if (h !== "none") commit(HOME_PRESETS[h]);
              }}
            />
          </div>
          <div class="flow-row">
            <span class="flow-label">{test === "idle" ? "See it for real" : test === "sent" ? lookText(home, working.petSide) : "That's the whole trick."}</span>
            {test === "done" ? (
              <span class="flow-done">
                <Icon name="check" /> Logged
              </span>
            ) : (
              <button
                type="button"
                class="btn"
                onClick={() => {
                  setTest("sent");
                  void bridge.testReminder().catch(ignore);
                }}
              >
                {test === "sent" ? "Ping again" : "Send a test reminder"}
              </button>
            )}
          </div>
        </>
      );
      break;
    default:
      panel = (
        <>
          <h1 class="flow-title">{drank ? "Got it. One more glass down." : "Add a drink from anywhere."}</h1>
          <p class="flow-text">
            {home === "tucked"
              ? "Your shortcut opens the quick log at the edge: pick the drink and amount, then press it again to log."
              : `Press your shortcut in any app to log ${formatAmount(working.glasses[1] ?? 250, working.unit)} of water right away.`}
          </p>
          <div class="flow-row">
            <span class="flow-label">Shortcut</span>
            <div class={working.hotkey ? "" : "dim"}>
              <ShortcutRecorder
                value={working.shortcut}
                platform={snap.layout.platform}
                onSave={(keys) =>
                  bridge.setShortcut(keys).then((err) => {
                    if (err === null) edit({ shortcut: keys });
                    return err;
                  })
                }
              />
            </div>
            <Switch label="Use the shortcut" checked={working.hotkey} onChange={(hotkey) => commit({ hotkey })} />
          </div>
          <div class="flow-row">
            {snap.packaged ? (
              <>
                <span class="flow-label">Opens at login</span>
                <span class="muted">{packagedLogin(snap.layout.platform).setBy}</span>
              </>
            ) : (
              <>
                <span class="flow-label">Open Pluvo at login</span>
                <Switch label="Open Pluvo at login" checked={working.launchAtLogin} onChange={(launchAtLogin) => commit({ launchAtLogin })} />
              </>
            )}
          </div>
        </>
      );
  }

  return (
    <main class="frame flow">
      <div class="flow-wallpaper" />
      <div class="drag-strip flow-drag" data-pluvo-drag-region="" />
      <header class="flow-top">
        {step > 0 ? (
          <button type="button" class="btn ghost" aria-label="Back" title="Back (Esc)" onClick={() => move(-1)}>
            <span class="flip">
              <Icon name="right" size={14} />
            </span>
          </button>
        ) : (
          <span />
        )}
        <button type="button" class="btn ghost" onClick={finish}>
          Skip setup
        </button>
      </header>
      <OnboardingPreview working={working} snap={snap} scene={scene} stepIndex={step} />
      <div class="flow-dots">
        {STEPS.map((id, i) => (
          <span
            key={id}
            class={`flow-dot${i === step ? " current" : i < step ? " past" : ""}`}
            role="img"
            aria-label={`Step ${i + 1} of ${STEPS.length}`}
            aria-current={i === step ? "step" : undefined}
          />
        ))}
      </div>
      <section key={stepId} class={`flow-panel ${dir > 0 ? "from-right" : "from-left"}`}>
        {panel}
        <div class="flow-actions">
          <button type="button" class="btn primary" disabled={!allowed} onClick={next}>
            {stepId === "keys" ? "Start using Pluvo" : "Continue"}
          </button>
        </div>
      </section>
    </main>
  );
}
