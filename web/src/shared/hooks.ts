import { useCallback, useEffect, useRef, useState } from "preact/hooks";

/** Whether the page is on screen: false while its window is hidden or minimised. */
export function usePageShown(): boolean {
  const [shown, setShown] = useState(() => document.visibilityState !== "hidden");
  useEffect(() => {
    const update = () => setShown(document.visibilityState !== "hidden");
    document.addEventListener("visibilitychange", update);
    update();
    return () => document.removeEventListener("visibilitychange", update);
  }, []);
  return shown;
}

const REDUCE_MOTION = "(prefers-reduced-motion: reduce)";

/** Whether the system asks for reduced motion, following changes. */
export function useReducedMotion(): boolean {
  const query = () => (typeof matchMedia === "function" ? matchMedia(REDUCE_MOTION) : undefined);
  const [reduced, setReduced] = useState(() => query()?.matches === true);
  useEffect(() => {
    const mq = query();
    if (!mq) return;
    const update = () => setReduced(mq.matches);
    mq.addEventListener?.("change", update);
    update();
    return () => mq.removeEventListener?.("change", update);
  }, []);
  return reduced;
}

/**
 * Whether the element is at least partly inside the viewport. Without an
 * observer (old engines, tests) it counts as in view.
 */
export function useInView(ref: { current: Element | null | undefined }, enabled = true): boolean {
  const [inView, setInView] = useState(true);
  useEffect(() => {
    const el = ref.current;
    if (!enabled || !el || typeof IntersectionObserver === "undefined") {
      setInView(true);
      return;
    }
    const observer = new IntersectionObserver((entries) => {
      const last = entries[entries.length - 1];
      if (last) setInView(last.isIntersecting);
    });
    observer.observe(el);
    return () => observer.disconnect();
  }, [ref, enabled]);
  return inView;
}

/**
 * Eyes shut for 130 ms every 3.5 to 7 s while enabled. A hidden page arms no
 * timer at all; it starts a fresh wait when it is shown again.
 */
export function useBlink(enabled: boolean): boolean {
  const [blink, setBlink] = useState(false);
  const shown = usePageShown();
  const on = enabled && shown;
  useEffect(() => {
    if (!on) {
      setBlink(false);
      return;
    }
    let timer: ReturnType<typeof setTimeout>;
    const wait = () => {
      timer = setTimeout(() => {
        setBlink(true);
        timer = setTimeout(() => {
          setBlink(false);
          wait();
        }, 130);
      }, 3500 + Math.random() * 3500);
    };
    wait();
    return () => {
      clearTimeout(timer);
      setBlink(false);
    };
  }, [on]);
  return on && blink;
}

/** A slot that shows each value set into it for ms, then empties. */
export function useFlash<T>(ms: number): [T | undefined, (value: T) => void] {
  const [value, setValue] = useState<T | undefined>(undefined);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const flash = useCallback(
    (next: T) => {
      clearTimeout(timer.current);
      setValue(() => next);
      timer.current = setTimeout(() => setValue(undefined), ms);
    },
    [ms],
  );
  return [value, flash];
}

const ACTIVITY_EVENTS = ["mousemove", "mousedown", "keydown", "wheel", "focus"] as const;

const pageFocused = () => document.visibilityState === "visible" && document.hasFocus();

/**
 * Whether the user is at this window: it has focus, it is visible and the last
 * input is less than ms ago. Losing focus ends it at once.
 */
export function useActive(ms = 12000): boolean {
  const [active, setActive] = useState(pageFocused);
  useEffect(() => {
    let last = Date.now();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const check = () => {
      timer = undefined;
      const left = last + ms - Date.now();
      if (left > 0) timer = setTimeout(check, left);
      else setActive(false);
    };
    const onActivity = () => {
      last = Date.now();
      const on = pageFocused();
      setActive(on);
      if (on && timer === undefined) timer = setTimeout(check, ms);
    };
    const onBlur = () => setActive(false);
    for (const name of ACTIVITY_EVENTS) window.addEventListener(name, onActivity, { passive: true });
    document.addEventListener("visibilitychange", onActivity);
    window.addEventListener("blur", onBlur);
    onActivity();
    return () => {
      clearTimeout(timer);
      for (const name of ACTIVITY_EVENTS) window.removeEventListener(name, onActivity);
      document.removeEventListener("visibilitychange", onActivity);
      window.removeEventListener("blur", onBlur);
    };
  }, [ms]);
  return active;
}

export interface SpringEasing {
  /** A CSS easing function. */
  easing: string;
  /** The transition's duration in milliseconds. */
  durationMs: number;
}

const FALLBACK_EASING = "cubic-bezier(0.3, 1.25, 0.5, 1)";

function supportsLinearEasing(): boolean {
  try {
    return typeof CSS !== "undefined" && CSS.supports("transition-timing-function", "linear(0, 1)");
  } catch {
    return false;
  }
}

/** A damped spring's step response as a CSS easing, sampled at 49 points. */
export function springEasing(
  period = 0.42,
  damping = 0.8,
  linearSupported: boolean = supportsLinearEasing(),
): SpringEasing {
  const omega = (2 * Math.PI) / period;
  const zeta = damping;
  const total = Math.min(1.2, (4.6 / (zeta * omega)) * 1.05);
  const durationMs = Math.round(total * 1000);
  if (!linearSupported) return { easing: FALLBACK_EASING, durationMs };
  const points: string[] = [];
  for (let k = 0; k <= 48; k++) {
    const t = (k / 48) * total;
    let x: number;
    if (zeta < 1) {
      const wd = omega * Math.sqrt(1 - zeta * zeta);
      x = 1 - Math.exp(-zeta * omega * t) * (Math.cos(wd * t) + ((zeta * omega) / wd) * Math.sin(wd * t));
    } else {
      x = 1 - Math.exp(-omega * t) * (1 + omega * t);
    }
    points.push(k === 48 ? "1" : x.toFixed(4));
  }
  return { easing: `linear(${points.join(", ")})`, durationMs };
}
