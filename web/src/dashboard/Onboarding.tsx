import type { ComponentType, JSX } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import type { Bridge } from "../shared/bridge";
import { Icon } from "../shared/controls/Icon";
import type { StateSnapshot } from "../shared/types";
import { STEPS, type StepId } from "./address";
import { focusFirst } from "./focus";
import { OnboardingPreview } from "./OnboardingPreview";
import { DayStep } from "./welcome/DayStep";
import { GoalStep } from "./welcome/GoalStep";
import { HomeStep } from "./welcome/HomeStep";
import { KeysStep } from "./welcome/KeysStep";
import { MeetStep } from "./welcome/MeetStep";
import { useWelcomeFlow, type WelcomeFlow } from "./welcome/useWelcomeFlow";
import { WelcomeIntro } from "./welcome/WelcomeIntro";

export interface OnboardingProps {
  bridge: Bridge;
  snap: StateSnapshot;
  /** Over a store used before: the stored goal stays until weight or activity change. */
  replay: boolean;
}

/** The panel each welcome step shows below the preview. */
const STEP_PANELS: Record<StepId, ComponentType<{ flow: WelcomeFlow }>> = {
  meet: MeetStep,
  goal: GoalStep,
  day: DayStep,
  home: HomeStep,
  keys: KeysStep,
};

export function Onboarding({ bridge, snap, replay }: OnboardingProps): JSX.Element {
  const flow = useWelcomeFlow(bridge, snap, replay);
  const panel = useRef<HTMLElement>(null);
  // A new step is read from its heading; the first one starts in its name field instead. At
  // once, before the next key or click: later, it would take focus from where the user went.
  useLayoutEffect(() => {
    if (!flow.intro && flow.stepId !== "meet") focusFirst(panel.current, ".flow-title");
  }, [flow.intro, flow.stepId]);
  if (flow.intro) return <WelcomeIntro flow={flow} />;

  const { step, stepId, dir } = flow;
  const Panel = STEP_PANELS[stepId];
  return (
    <main class="frame flow">
      <div class="flow-wallpaper" />
      <div class="drag-strip flow-drag" data-pluvo-drag-region="" />
      <header class="flow-top">
        {step > 0 ? (
          <button type="button" class="btn ghost" aria-label="Back" title="Back (Esc)" onClick={() => flow.move(-1)}>
            <span class="flip">
              <Icon name="right" size={14} />
            </span>
          </button>
        ) : (
          <span />
        )}
        <button type="button" class="btn ghost" onClick={flow.finish}>
          Skip setup
        </button>
      </header>
      <OnboardingPreview working={flow.working} snap={snap} scene={flow.scene} stepIndex={step} />
      <div class="flow-dots">
        {STEPS.map((id, i) => (
          <span
            key={id}
            class={`flow-dot${i === step ? " current" : i < step ? " past" : ""}`}
            role="img"
            aria-label={`Step ${i + 1} of ${STEPS.length}${i === step ? ", current" : i < step ? ", done" : ""}`}
            aria-current={i === step ? "step" : undefined}
          />
        ))}
      </div>
      <section key={stepId} ref={panel} class={`flow-panel ${dir > 0 ? "from-right" : "from-left"}`}>
        <Panel flow={flow} />
        <div class="flow-actions">
          <button type="button" class="btn primary" disabled={!flow.allowed} onClick={flow.next}>
            {stepId === "keys" ? "Start using Pluvo" : "Continue"}
          </button>
        </div>
      </section>
    </main>
  );
}
