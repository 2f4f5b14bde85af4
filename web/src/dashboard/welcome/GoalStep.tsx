import type { JSX } from "preact";
import { Icon } from "../../shared/controls/Icon";
import { Segmented } from "../../shared/controls/basic";
import { formatAmount } from "../../shared/format";
import type { Unit } from "../../shared/types";
import { ACTIVITIES, GOAL_MAX, GOAL_MIN, GOAL_STEP, WEIGHT_STEP, type Activity } from "../onboardingModel";
import { clamp, type WelcomeFlow } from "./useWelcomeFlow";

/** The daily goal, set by hand or suggested from weight and activity. */
export function GoalStep({ flow }: { flow: WelcomeFlow }): JSX.Element {
  const { working, weight, activity, edit } = flow;
  const goal = working.goalMl;
  const weightText = working.unit === "oz" ? `${Math.round(weight * 2.2046)} lb` : `${weight} kg`;
  return (
    <>
      <h1 class="flow-title">A goal you'll actually hit.</h1>
      <p class="flow-text">
        About {Math.max(1, Math.round(goal / 250))} glasses a day. A friendly starting point, not medical advice.
      </p>
      <div class="flow-row">
        <div class="flow-label">Daily goal</div>
        <button type="button" class="btn" aria-label="Less" onClick={() => edit({ goalMl: clamp(goal - GOAL_STEP, GOAL_MIN, GOAL_MAX) })}>
          <Icon name="minus" />
        </button>
        <div class="flow-value">{formatAmount(goal, working.unit)}</div>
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
        <div class="flow-label">Suggest from</div>
        <button type="button" class="btn" onClick={() => flow.changeWeight(-WEIGHT_STEP)}>
          Lighter
        </button>
        <div class="flow-value">{weightText}</div>
        <button type="button" class="btn" onClick={() => flow.changeWeight(WEIGHT_STEP)}>
          Heavier
        </button>
        <Segmented<Activity> size="small" label="Activity" value={activity} options={ACTIVITIES} onChange={flow.chooseActivity} />
      </div>
    </>
  );
}
