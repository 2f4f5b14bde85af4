import { useEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "../../shared/bridge";
import { playOn, soundGoal } from "../../shared/sounds";
import type { Settings, StateSnapshot } from "../../shared/types";
import { currentAddress, STEPS, type StepId } from "../address";
import { previewScene, type Scene, type Test } from "../OnboardingPreview";
import {
  WEIGHT_MAX,
  WEIGHT_MIN,
  flowSettings,
  homeOf,
  shownName,
  suggest,
  type Activity,
  type Home,
} from "../onboardingModel";
import { enterActivates } from "../focus";
import { isTyping } from "../typing";

const ignore = () => undefined;
const INTRO_MS = 3200;
const BEAT_MS = 700;
const TEST_FANFARE_MS = 380;
export const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));

/** Everything a welcome step reads and does; the steps themselves hold no state. */
export interface WelcomeFlow {
  bridge: Bridge;
  snap: StateSnapshot;
  /** The hello screen before the first step. */
  intro: boolean;
  /** Index into STEPS, and the step it names. */
  step: number;
  stepId: StepId;
  /** 1 after moving forward, -1 after moving back: the side the panel slides in from. */
  dir: number;
  /** The core's settings with the flow's edits on top. */
  working: Settings;
  name: string;
  home: Home;
  /** Whether the step lets Continue through (the name may not be empty). */
  allowed: boolean;
  weight: number;
  activity: Activity;
  test: Test;
  drank: boolean;
  scene: Scene;
  /** Changes the flow's settings only; the core hears of them when a step is left or finished. */
  edit: (patch: Partial<Settings>) => Partial<Settings>;
  /** Changes the flow's settings and sends them to the core at once. */
  commit: (patch: Partial<Settings>) => void;
  move: (delta: number) => void;
  next: () => void;
  finish: () => void;
  skipIntro: () => void;
  /** Moves the weight by `delta` kg and suggests the goal from it; returns the new weight. */
  changeWeight: (delta: number) => number;
  chooseActivity: (a: Activity) => void;
  sendTest: () => void;
}

export function useWelcomeFlow(bridge: Bridge, snap: StateSnapshot, replay: boolean): WelcomeFlow {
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
        // A focused button does its own thing ("Back" goes back); Enter elsewhere moves on.
        if (enterActivates(e.target)) return;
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

  const setGoalFrom = (kg: number, act: Activity) => edit({ goalMl: suggest(kg, act) });

  return {
    bridge,
    snap,
    intro,
    step,
    stepId,
    dir,
    working,
    name,
    home,
    allowed,
    weight,
    activity,
    test,
    drank,
    scene: previewScene({ step: stepId, home, beat: beat && !intro, test, drank, name }),
    edit,
    commit,
    move,
    next,
    finish,
    skipIntro: () => setIntro(false),
    changeWeight: (delta) => {
      const kg = clamp(weight + delta, WEIGHT_MIN, WEIGHT_MAX);
      setWeight(kg);
      setGoalFrom(kg, activity);
      return kg;
    },
    chooseActivity: (a) => {
      setActivity(a);
      setGoalFrom(weight, a);
    },
    sendTest: () => {
      setTest("sent");
      void bridge.testReminder().catch(ignore);
    },
  };
}
