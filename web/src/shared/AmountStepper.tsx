import type { JSX } from "preact";
import { Icon } from "./controls/Icon";
import { formatStepAmount } from "./format";
import type { Unit } from "./types";
import { useSpoken } from "./useSpoken";

/** The largest amount the stepper offers; the core itself accepts more. */
export const STEPPER_MAX = 1500;

/** 50 ml, or 59 ml (about 2 oz) when amounts are shown in ounces. */
export const stepOf = (unit: Unit): number => (unit === "oz" ? 59 : 50);

/** The next amount: a whole number of steps, at least one step, at most the maximum. */
export function stepAmount(ml: number, unit: Unit, direction: 1 | -1): number {
  const step = stepOf(unit);
  return Math.min(STEPPER_MAX, Math.max(step, Math.round((ml + direction * step) / step) * step));
}

export interface AmountStepperProps {
  ml: number;
  unit: Unit;
  drink: string;
  className?: string;
  onChange: (ml: number) => void;
}

/**
 * The buttons say what they change ("More water"), and the amount a press or the wheel chose is
 * said aloud ("200 ml of water"): the amount itself is text beside the button that has the focus.
 */
export function AmountStepper({ ml, unit, drink, className, onChange }: AmountStepperProps): JSX.Element {
  const step = stepOf(unit);
  const [spoken, say] = useSpoken();
  const what = drink.toLowerCase();
  const change = (direction: 1 | -1) => {
    const next = stepAmount(ml, unit, direction);
    if (next !== ml) say(`${formatStepAmount(next, unit)} of ${what}`);
    onChange(next);
  };
  const onWheel = (e: WheelEvent) => {
    if (e.deltaY === 0) return;
    e.preventDefault();
    change(e.deltaY < 0 ? 1 : -1);
  };
  return (
    <div class={`stepper${className ? ` ${className}` : ""}`} title="Scroll to change" onWheel={onWheel}>
      <button type="button" class="stepper-btn" aria-label={`Less ${what}`} disabled={ml <= step} onClick={() => change(-1)}>
        <Icon name="minus" />
      </button>
      <div class="stepper-amount">
        <div class="stepper-value">{formatStepAmount(ml, unit)}</div>
        <div class="stepper-drink">{drink}</div>
      </div>
      <button type="button" class="stepper-btn" aria-label={`More ${what}`} disabled={ml >= STEPPER_MAX} onClick={() => change(1)}>
        <Icon name="plus" />
      </button>
      {spoken}
    </div>
  );
}
