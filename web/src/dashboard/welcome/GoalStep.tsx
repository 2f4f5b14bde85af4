import type { JSX } from "preact";
import { Icon } from "../../shared/controls/Icon";
import { Segmented } from "../../shared/controls/basic";
import { formatAmount } from "../../shared/format";
import type { Unit } from "../../shared/types";
import { useSpoken } from "../../shared/useSpoken";
import { ACTIVITIES, GOAL_MAX, GOAL_MIN, GOAL_STEP, suggest, WEIGHT_STEP, type Activity } from "../onboardingModel";
import { clamp, type WelcomeFlow } from "./useWelcomeFlow";

const weightIn = (kg: number, unit: Unit) => (unit === "oz" ? `${Math.round(kg * 2.2046)} lb` : `${kg} kg`);

/**
 * The daily goal, set by hand or suggested from weight and activity. Less and More name the goal
 * they change, and each press says the goal it leaves, as Lighter and Heavier say the weight and
 * the goal suggested from it.
 */
export function GoalStep({ flow }: { flow: WelcomeFlow }): JSX.Element {
  const { working, weight, activity, edit } = flow;
  const goal = working.goalMl;
  const weightText = weightIn(weight, working.unit);
  const [spoken, say] = useSpoken();
  const goalText = (ml: number) => `Daily goal ${formatAmount(ml, working.unit)}`;
  const setGoal = (ml: number) => {
    const next = clamp(ml, GOAL_MIN, GOAL_MAX);
    say(goalText(next));
    edit({ goalMl: next });
  };
  const changeWeight = (delta: number) => {
    const kg = flow.changeWeight(delta);
    say(`${weightIn(kg, working.unit)}. ${goalText(suggest(kg, activity))}`);
  };
  return (
    <>
      <h1 class="flow-title">A goal you'll actually hit.</h1>
      <p class="flow-text">
        About {Math.max(1, Math.round(goal / 250))} glasses a day. A friendly starting point, not medical advice.
      </p>
      <div class="flow-row">
        <div class="flow-label">Daily goal</div>
        <button type="button" class="btn" aria-label="Less daily goal" onClick={() => setGoal(goal - GOAL_STEP)}>
          <Icon name="minus" />
        </button>
        <div class="flow-value">{formatAmount(goal, working.unit)}</div>
        <button type="button" class="btn" aria-label="More daily goal" onClick={() => setGoal(goal + GOAL_STEP)}>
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
        <button type="button" class="btn" onClick={() => changeWeight(-WEIGHT_STEP)}>
          Lighter
        </button>
        <div class="flow-value">{weightText}</div>
        <button type="button" class="btn" onClick={() => changeWeight(WEIGHT_STEP)}>
          Heavier
        </button>
        <Segmented<Activity> size="small" label="Activity" value={activity} options={ACTIVITIES} onChange={flow.chooseActivity} />
      </div>
      {spoken}
    </>
  );
}
