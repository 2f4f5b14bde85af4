import { useEffect, useRef, useState } from "preact/hooks";

/** A number that runs to each new value over ms with a cubic ease-out, from what it shows now. */
export function useCountUp(value: number, ms = 650): number {
  const [shown, setShown] = useState(value);
  const current = useRef(value);
  useEffect(() => {
    const from = current.current;
    if (from === value) return;
    const start = performance.now();
    let frame = 0;
    const step = (now: number) => {
      const k = Math.min(1, Math.max(0, (now - start) / ms));
      const v = k >= 1 ? value : from + (value - from) * (1 - (1 - k) ** 3);
      current.current = v;
      setShown(v);
      if (k < 1) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [value, ms]);
  return shown;
}
