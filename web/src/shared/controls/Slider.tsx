import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

export interface SliderProps {
  value: number;
  min: number;
  max: number;
  step?: number;
  onChange: (value: number) => void;
  format: (value: number) => string;
  label?: string;
}

export const SLIDER_COMMIT_MS = 220;

/** A range input that shows every movement at once but commits once, after the drag settles. */
export function Slider({ value, min, max, step = 1, onChange, format, label }: SliderProps): JSX.Element {
  const [current, setCurrent] = useState(value);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  const pending = useRef<number>();
  const changeRef = useRef(onChange);
  changeRef.current = onChange;

  useEffect(() => {
    if (pending.current === undefined) setCurrent(value);
  }, [value]);

  // A change still waiting when the slider goes away is sent rather than lost.
  useEffect(
    () => () => {
      clearTimeout(timer.current);
      if (pending.current !== undefined) changeRef.current(pending.current);
    },
    [],
  );

  const onInput = (e: JSX.TargetedEvent<HTMLInputElement>) => {
    const v = Number(e.currentTarget.value);
    setCurrent(v);
    pending.current = v;
    clearTimeout(timer.current);
    timer.current = setTimeout(() => {
      pending.current = undefined;
      changeRef.current(v);
    }, SLIDER_COMMIT_MS);
  };

  const fraction = max > min ? Math.min(1, Math.max(0, (current - min) / (max - min))) : 0;
  return (
    <div class="slider">
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={current}
        aria-label={label}
        aria-valuetext={format(current)}
        style={{ "--fill": String(fraction) }}
        onInput={onInput}
      />
      <div class="slider-value">{format(current)}</div>
    </div>
  );
}
