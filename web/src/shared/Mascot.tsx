import type { JSX } from "preact";
import { useEffect, useLayoutEffect, useRef } from "preact/hooks";
import { useInView, usePageShown, useReducedMotion } from "./hooks";
import { hatById, skinById, type HatId, type Skin } from "./tables";
import type { Mood } from "./types";
import "./mascot.css";

export const MOODS: readonly Mood[] = ["idle", "thirsty", "drinking", "happy", "sleepy", "celebrating", "poked"];

export type Pose =
  | "walk0"
  | "walk1"
  | "walk2"
  | "walk3"
  | "sit"
  | "drag"
  | "fall"
  | "hop"
  | "land"
  | "dizzy"
  | "offer"
  | "wave"
  | "none";

export const POSES: readonly Pose[] = [
  "walk0",
  "walk1",
  "walk2",
  "walk3",
  "sit",
  "drag",
  "fall",
  "hop",
  "land",
  "dizzy",
  "offer",
  "wave",
];

export interface MascotProps {
  mood: Mood;
  fill?: number;
  size?: number;
  animate?: boolean;
  look?: { x: number; y: number };
  tiny?: boolean;
  blink?: boolean;
  pose?: Pose | null;
  skin?: string;
  hat?: string;
  className?: string;
  onClick?: (e: MouseEvent) => void;
}

const INK = "#17324d";
const LIMB = "#ddf4ff";
const GLASS_PATH =
  "M50 24C70 24 82.5 34 83 52.5C83.6 72 75.5 89.5 50 89.5C24.5 89.5 16.4 72 17 52.5C17.5 34 30 24 50 24Z";
const STRAW_PATH = "M60.5 40L63.2 14.5Q64 7.5 71 7.5L81 7.5";

const clamp = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, v));
const finite = (v: number | undefined, fallback: number) =>
  typeof v === "number" && Number.isFinite(v) ? v : fallback;

/** A wave 180 units long with a 20-unit wavelength, closed down to the glass's bottom. */
export function wavePath(amplitude: number): string {
  let d = "M-40 0";
  for (let i = 0; i < 9; i++) {
    const x = -40 + i * 20;
    d += `Q${x + 5} ${-amplitude} ${x + 10} 0Q${x + 15} ${amplitude} ${x + 20} 0`;
  }
  return d + "L140 90L-40 90Z";
}
const BACK_WAVE = wavePath(1.6);
const FRONT_WAVE = wavePath(2.2);

/** Surface offset of the water group: fill 0 sits at the bottom, fill 1 just below the rim. */
export const waterOffset = (fill: number) => 86 - clamp(finite(fill, 0), 0, 1) * 56;

/**
 * How often the endless motions (breathing, waves, the thirsty and sleepy
 * extras) take a step, in seconds: about once per pixel the front wave moves
 * at this size, at most 20 times a second, and at most once a second for a
 * small character, which moves by a pixel or two per step.
 */
export function motionPeriod(size: number): number {
  const perPixel = 2.6 / Math.max(1, Math.round((20 * size) / 100));
  return Math.max(size < 64 ? 1 : 0.05, perPixel);
}

/** Close to CSS ease-in-out. */
const easeInOut = (x: number) => (1 - Math.cos(Math.PI * x)) / 2;
/** Close to CSS ease-in. */
const easeIn = (x: number) => 1 - Math.cos((Math.PI * x) / 2);
const phase = (t: number, period: number) => ((t % period) + period) % period / period;
/** Out and back over one period, eased both ways. */
const outAndBack = (p: number) => easeInOut(p < 0.5 ? 2 * p : 2 - 2 * p);
/** Piecewise between keyframes [at, value], eased within each stretch. */
function keyframes(p: number, frames: readonly (readonly [number, number])[], ease: (x: number) => number): number {
  for (let i = 1; i < frames.length; i++) {
    const [a, va] = frames[i - 1]!;
    const [b, vb] = frames[i]!;
    if (p <= b) return va + (vb - va) * ease((p - a) / (b - a));
  }
  return frames[frames.length - 1]![1];
}

interface Pose2D {
  transform: string;
  opacity?: number;
}

/**
 * The endless motions of a mood at motion time t (seconds), by part. Each is
 * the look the Part gives: breathing, sliding waves, the thirsty sweat and
 * straw, the sleepy letters.
 */
export function endlessMotions(mood: Mood, t: number): Record<string, Pose2D> {
  const out: Record<string, Pose2D> = {
    ".m-wave-front": { transform: `translateX(${(-20 * phase(t, 2.6)).toFixed(2)}px)` },
    ".m-wave-back": { transform: `translateX(${(-20 + 20 * phase(t, 3.9)).toFixed(2)}px)` },
  };
  const breathe = (period: number) => {
    const e = outAndBack(phase(t, period));
    out[".m-body"] = { transform: `scale(${(1 + 0.012 * e).toFixed(4)}, ${(1 + 0.025 * e).toFixed(4)})` };
  };
  if (mood === "idle" || mood === "happy") breathe(3.4);
  if (mood === "sleepy") {
    breathe(4.8);
    [0, 0.5, 1].forEach((delay, i) => {
      const p = phase(t - delay, 3.2);
      const e = easeInOut(p);
      out[`.m-z:nth-child(${i + 1})`] = {
        transform: `translate(${(3 * e).toFixed(2)}px, ${(-7 * e).toFixed(2)}px)`,
        opacity: Number(keyframes(p, [[0, 0], [0.3, 1], [1, 0]], easeInOut).toFixed(3)),
      };
    });
  }
  if (mood === "thirsty") {
    const p = phase(t, 2.6);
    out[".m-sweat"] = {
      transform: `translateY(${keyframes(p, [[0, 0], [0.8, 9], [1, 12]], easeIn).toFixed(2)}px)`,
      opacity: Number(keyframes(p, [[0, 0], [0.2, 1], [0.8, 1], [1, 0]], easeIn).toFixed(3)),
    };
    out[".m-straw"] = { transform: `rotate(${(28 + 6 * outAndBack(phase(t, 3))).toFixed(2)}deg)` };
  }
  return out;
}

/**
 * Drives the endless motions of one character from a timer, one step every
 * period, by setting the parts' transforms directly. Between two steps nothing
 * runs, so the engine neither paints nor keeps a frame clock going.
 */
function useEndlessMotion(ref: { current: SVGSVGElement | null }, on: boolean, mood: Mood, size: number) {
  const period = motionPeriod(size);
  useEffect(() => {
    const svg = ref.current;
    if (!on || !svg) return;
    const driven = new Set<SVGElement>();
    let timer: ReturnType<typeof setTimeout>;
    let t = Math.floor(performance.now() / 1000 / period) * period;
    const step = () => {
      for (const [selector, pose] of Object.entries(endlessMotions(mood, t))) {
        for (const el of svg.querySelectorAll<SVGElement>(selector)) {
          // A transition would turn every step into a run of frames.
          el.style.transition = "none";
          el.style.transform = pose.transform;
          if (pose.opacity !== undefined) el.style.opacity = String(pose.opacity);
          driven.add(el);
        }
      }
      t += period;
      timer = setTimeout(step, period * 1000);
    };
    step();
    return () => {
      clearTimeout(timer);
      for (const el of driven) {
        el.style.removeProperty("transition");
        el.style.removeProperty("transform");
        el.style.removeProperty("opacity");
      }
    };
  }, [ref, on, mood, period]);
}

/** CSS's `ease` timing (cubic-bezier(0.25, 0.1, 0.25, 1)) at progress x in 0..1. */
export function cssEase(x: number): number {
  const bezier = (t: number, p1: number, p2: number) => 3 * (1 - t) * (1 - t) * t * p1 + 3 * (1 - t) * t * t * p2 + t * t * t;
  let lo = 0;
  let hi = 1;
  for (let i = 0; i < 40; i++) {
    const mid = (lo + hi) / 2;
    if (bezier(mid, 0.25, 0.25) < x) lo = mid;
    else hi = mid;
  }
  return bezier((lo + hi) / 2, 0.1, 1);
}

/** The eyes' height while shut, as a share of their open height. */
export const SHUT_EYES = 0.12;
const BLINK_MS = 70;
const REDUCED_BLINK_MS = 10;

/**
 * The steps of the eyes' 70 ms eased move from one height scale to another, as [ms, scale]
 * pairs, the last one at 70 ms on the target: as many as four, but no step that moves the eyes'
 * edge by less than a pixel at this size. The eased move covers four fifths of its way in its
 * first half, so a step between leaves the last one next to nothing to show: the pet's eyes (88
 * px) and the tiny character's move too little for one, and each step costs a whole frame. With
 * reduced motion, one step at 10 ms.
 */
export function blinkSteps(from: number, to: number, size: number, reduced: boolean): [number, number][] {
  if (from === to) return [];
  if (reduced) return [[REDUCED_BLINK_MS, to]];
  // The eyes are about 6 view-box units tall.
  const pixels = (scale: number) => (scale * 6 * size) / 100;
  for (let n = 4; ; n--) {
    const steps: [number, number][] = [];
    for (let i = 1; i <= n; i++) {
      steps.push([(i * BLINK_MS) / n, i === n ? to : from + (to - from) * cssEase(i / n)]);
    }
    const moves = steps.map(([, s], i) => Math.abs(pixels(s - (i === 0 ? from : steps[i - 1]![1]))));
    if (n === 1 || moves.every((m) => m >= 1)) return steps;
  }
}

/**
 * Shuts and opens the eyes in a few timed steps, setting their transforms directly. A CSS
 * transition would have the engine render a frame every vsync for the whole blink and a while
 * after it; these steps each cost one frame, so a resting character costs little between its
 * blinks and not much more while blinking.
 */
function useBlinkingEyes(ref: { current: SVGSVGElement | null }, shut: boolean, size: number, reduced: boolean, mood: Mood) {
  const scale = useRef(1);
  // Started as the blink is drawn, not a frame later.
  useLayoutEffect(() => {
    const svg = ref.current;
    if (!svg) return;
    const set = (s: number) => {
      scale.current = s;
      for (const eye of svg.querySelectorAll<SVGElement>(".m-eye")) {
        if (s === 1) eye.style.removeProperty("transform");
        else eye.style.transform = `scaleY(${s.toFixed(4)})`;
      }
    };
    // Eyes drawn anew for another mood take the height the others had.
    if (scale.current !== 1) set(scale.current);
    const timers = blinkSteps(scale.current, shut ? SHUT_EYES : 1, size, reduced).map(([ms, s]) => setTimeout(() => set(s), ms));
    return () => timers.forEach(clearTimeout);
  }, [ref, shut, size, reduced, mood]);
}

let instances = 0;

function Eye({ cx, cy, w, h, big, side }: { cx: number; cy: number; w: number; h: number; big?: boolean; side: "l" | "r" }) {
  const s = big ? 1.3 : 1;
  return (
    <g class={`m-eye m-eye-${side}`}>
      <ellipse cx={cx} cy={cy} rx={w / 2} ry={h / 2} fill={INK} />
      <circle cx={cx + 0.8} cy={cy - 1.2} r={0.9 * s} fill="#fff" />
      <circle cx={cx - 0.7} cy={cy + 1.1} r={0.45 * s} fill="#fff" />
    </g>
  );
}

function Face({ mood, ow }: { mood: Mood; ow: number }) {
  const line = { stroke: INK, "stroke-width": ow * 0.75, "stroke-linecap": "round", "stroke-linejoin": "round", fill: "none" } as const;
  switch (mood) {
    case "happy":
      return (
        <g>
          <Eye cx={40} cy={52} w={4.9} h={6.2} side="l" />
          <Eye cx={60} cy={52} w={4.9} h={6.2} side="r" />
          <path d="M44.5 60.5Q50 69 55.5 60.5Z" fill={INK} stroke={INK} stroke-width={ow * 0.5} stroke-linejoin="round" />
          <path d="M47.2 65.2Q50 63.2 52.8 65.2Q50 67.3 47.2 65.2Z" fill="#ff7d96" />
        </g>
      );
    case "thirsty":
      return (
        <g>
          <path d="M35.5 46.2Q38.6 45.2 42.3 43.4" {...line} />
          <path d="M64.5 46.2Q61.4 45.2 57.7 43.4" {...line} />
          <Eye cx={40} cy={52.5} w={4.9} h={5.6} big side="l" />
          <Eye cx={60} cy={52.5} w={4.9} h={5.6} big side="r" />
          <path d="M49.2 63.4Q49.6 67.6 52.4 67Q54.2 66.3 53.4 63.6Z" fill="#ff7d96" stroke={INK} stroke-width={ow * 0.35} />
          <path d="M43.5 63.2Q45.7 61.2 47.8 63.2Q50 65.2 52.2 63.2Q54.3 61.2 56.5 63.2" {...line} />
        </g>
      );
    case "drinking":
      return (
        <g>
          <path d="M37.4 51.6Q40 54.6 42.6 51.6" {...line} />
          <path d="M57.4 51.6Q60 54.6 62.6 51.6" {...line} />
          <ellipse cx={50} cy={62.5} rx={1.15} ry={1.35} fill={INK} />
        </g>
      );
    case "sleepy":
      return (
        <g>
          <path d="M37.2 52.4Q40 54.2 42.8 52.4" {...line} />
          <path d="M57.2 52.4Q60 54.2 62.8 52.4" {...line} />
          <ellipse cx={50} cy={62.5} rx={0.85} ry={0.7} fill={INK} />
        </g>
      );
    case "celebrating":
      return (
        <g>
          <path d="M37.2 53.2Q40 49 42.8 53.2" {...line} />
          <path d="M57.2 53.2Q60 49 62.8 53.2" {...line} />
          <path d="M42.8 59.8Q50 71.5 57.2 59.8Z" fill={INK} stroke={INK} stroke-width={ow * 0.5} stroke-linejoin="round" />
          <path d="M46.4 66Q50 63.4 53.6 66Q50 68.6 46.4 66Z" fill="#ff7d96" />
        </g>
      );
    case "poked":
      return (
        <g>
          <path d="M37.6 49.4L42.2 52L37.6 54.6" {...line} />
          <path d="M62.4 49.4L57.8 52L62.4 54.6" {...line} />
          <ellipse cx={50} cy={62.8} rx={1.3} ry={1.5} fill={INK} />
        </g>
      );
    default:
      return (
        <g>
          <Eye cx={40} cy={52} w={4.6} h={5.8} side="l" />
          <Eye cx={60} cy={52} w={4.6} h={5.8} side="r" />
          <path d="M46.2 61.6Q50 64.8 53.8 61.6" {...line} />
        </g>
      );
  }
}

function HatShape({ hat, ow }: { hat: HatId; ow: number }) {
  const ink = { stroke: INK, "stroke-width": ow * 0.8, "stroke-linejoin": "round" } as const;
  switch (hat) {
    case "beanie":
      return (
        <g class="m-hat" transform="rotate(-12 50 22)">
          <path d="M33 26Q33.5 8 50 8Q66.5 8 67 26Z" fill="#FF6B6B" {...ink} />
          <rect x={31.5} y={22} width={37} height={6.5} rx={3.2} fill="#E2475A" {...ink} />
          <circle cx={50} cy={7} r={3.8} fill="#fff" {...ink} />
        </g>
      );
    case "cap":
      return (
        <g class="m-hat" transform="rotate(-10 50 22)">
          <path d="M57 23.5Q71 20.5 79 25Q70 28.6 57 27Z" fill="#2D86EE" {...ink} />
          <path d="M33.5 25.5Q34 10 50 10Q66 10 66.5 25.5Z" fill="#3FA8FF" {...ink} />
          <circle cx={50} cy={10} r={2.1} fill="#2D86EE" {...ink} />
        </g>
      );
    case "bow":
      return (
        <g class="m-hat" transform="rotate(-18 31 25)">
          <path d="M31 25L21.5 18.5Q18.5 25 21.5 31.5Z" fill="#FF7D96" {...ink} />
          <path d="M31 25L40.5 18.5Q43.5 25 40.5 31.5Z" fill="#FF7D96" {...ink} />
          <circle cx={31} cy={25} r={3.2} fill="#FF5C7E" {...ink} />
        </g>
      );
    case "headphones":
      return (
        <g class="m-hat">
          <path d="M18.5 50Q17.5 15.5 50 15.5Q82.5 15.5 81.5 50" fill="none" stroke={INK} stroke-width={5.2} stroke-linecap="round" />
          <path d="M18.5 50Q17.5 15.5 50 15.5Q82.5 15.5 81.5 50" fill="none" stroke="#2B3442" stroke-width={3} stroke-linecap="round" />
          <rect x={11.5} y={42} width={9.5} height={17} rx={4.2} fill="#2B3442" {...ink} />
          <rect x={79} y={42} width={9.5} height={17} rx={4.2} fill="#2B3442" {...ink} />
          <rect x={19} y={44.5} width={3.6} height={12} rx={1.8} fill="#FF6E8C" />
          <rect x={77.4} y={44.5} width={3.6} height={12} rx={1.8} fill="#FF6E8C" />
        </g>
      );
    case "party":
      return (
        <g class="m-hat" transform="rotate(-14 50 22)">
          <path d="M39.5 25.5L50 3.5L60.5 25.5Z" fill="#FFD45C" {...ink} />
          <path d="M43.5 17L53.5 12.5M41.5 22.5L57.5 16" stroke="#FF7D96" stroke-width={2} stroke-linecap="round" />
          <circle cx={50} cy={3.5} r={3.1} fill="#3FA8FF" {...ink} />
        </g>
      );
    case "crown":
      return (
        <g class="m-hat" transform="rotate(-9 50 22)">
          <path
            d="M35.5 26L34 12L39.8 18.4L42.2 9.6L46.4 17.4L50 6.6L53.6 17.4L57.8 9.6L60.2 18.4L66 12L64.5 26Z"
            fill="#FFD45C"
            {...ink}
          />
          <circle cx={50} cy={21.5} r={2} fill="#FF7D96" />
          <circle cx={42.4} cy={22.4} r={1.6} fill="#3FA8FF" />
          <circle cx={57.6} cy={22.4} r={1.6} fill="#3FA8FF" />
        </g>
      );
    default:
      return null;
  }
}

function Sparkle({ x, y, r }: { x: number; y: number; r: number }) {
  return (
    <path
      class="m-sparkle"
      d={`M${x} ${y - r}Q${x + r * 0.18} ${y - r * 0.18} ${x + r} ${y}Q${x + r * 0.18} ${y + r * 0.18} ${x} ${y + r}Q${x - r * 0.18} ${y + r * 0.18} ${x - r} ${y}Q${x - r * 0.18} ${y - r * 0.18} ${x} ${y - r}Z`}
      fill="#ffd45c"
    />
  );
}

const known = <T extends string>(list: readonly T[], v: unknown, fallback: T): T =>
  (list as readonly unknown[]).includes(v) ? (v as T) : fallback;

/** The program's character: a glass with a face whose water shows the day's progress. */
export function Mascot(props: MascotProps): JSX.Element {
  const idRef = useRef<string>();
  if (!idRef.current) idRef.current = `pluvo-m${++instances}`;
  const id = idRef.current;
  const svgRef = useRef<SVGSVGElement>(null);
  // Endless motion only while someone can see it: not on a hidden page, not scrolled away.
  const shown = usePageShown();
  const inView = useInView(svgRef, props.animate === true);

  const mood = known(MOODS, props.mood, "idle");
  const pose = known(POSES, props.pose, "none");
  const tiny = props.tiny === true;
  const skin: Skin = skinById(props.skin);
  const hat = tiny ? "none" : hatById(props.hat).id;
  const size = finite(props.size, 96);
  const ow = tiny ? 4.4 : 2.6;
  const lookX = clamp(finite(props.look?.x, 0), -1, 1);
  const lookY = clamp(finite(props.look?.y, 0), -1, 1);

  const classes = ["mascot", `mood-${mood}`];
  if (pose !== "none") classes.push("posed", `pose-${pose}`);
  const moving = props.animate === true && shown && inView;
  const reduced = useReducedMotion();
  useEndlessMotion(svgRef, moving && !reduced, mood, size);
  useBlinkingEyes(svgRef, props.blink === true, size, reduced, mood);
  if (moving) classes.push("animate");
  if (props.blink) classes.push("blink");
  if (tiny) classes.push("tiny");
  if (props.onClick) classes.push("clickable");
  if (props.className) classes.push(props.className);

  const url = (name: string) => `url(#${id}-${name})`;
  const blush = mood === "drinking" ? 0.85 : 0.55;

  return (
    <svg
      ref={svgRef}
      class={classes.join(" ")}
      viewBox="0 0 100 100"
      width={size}
      height={size}
      role="img"
      aria-label={`Pluvo is ${mood}`}
      onClick={props.onClick}
    >
      <defs>
        <clipPath id={`${id}-clip`}>
          <path d={GLASS_PATH} />
        </clipPath>
        <linearGradient id={`${id}-glass`} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color="#F7FDFF" />
          <stop offset="1" stop-color="#D7F1FF" />
        </linearGradient>
        <linearGradient id={`${id}-water`} x1="0" y1="0" x2="0" y2="1">
          <stop offset="0" stop-color={skin.top} />
          <stop offset="1" stop-color={skin.bottom} />
        </linearGradient>
      </defs>
      <ellipse class="m-shadow" cx={50} cy={94} rx={21} ry={2.6} fill="#000" fill-opacity={0.16} />
      <g class="m-bounce">
        <g class="m-pose">
          <g class="m-arm m-arm-l">
            <ellipse cx={18.5} cy={66} rx={4.2} ry={7} transform="rotate(26 18.5 66)" fill={LIMB} stroke={INK} stroke-width={ow * 0.8} />
          </g>
          <g class="m-arm m-arm-r">
            <ellipse cx={81.5} cy={66} rx={4.2} ry={7} transform="rotate(-26 81.5 66)" fill={LIMB} stroke={INK} stroke-width={ow * 0.8} />
          </g>
          <ellipse class="m-foot m-foot-l" cx={40} cy={90.5} rx={7} ry={4} fill={LIMB} stroke={INK} stroke-width={ow * 0.8} />
          <ellipse class="m-foot m-foot-r" cx={60} cy={90.5} rx={7} ry={4} fill={LIMB} stroke={INK} stroke-width={ow * 0.8} />
          <g class="m-straw">
            <g class="m-sip">
              <path d={STRAW_PATH} fill="none" stroke={INK} stroke-width={5 + 1.05 * ow} stroke-linecap="round" stroke-linejoin="round" />
              <path d={STRAW_PATH} fill="none" stroke={skin.straw} stroke-width={5} stroke-linecap="round" stroke-linejoin="round" />
              {!tiny && (
                <path class="m-stripes" d={STRAW_PATH} fill="none" stroke="#fff" stroke-width={5} stroke-dasharray="2.6 3.6" />
              )}
              <circle class="m-straw-drop" cx={81} cy={7.5} r={2.4} fill="#5bc8ff" />
            </g>
          </g>
          <g class="m-body">
            <path d={GLASS_PATH} fill={url("glass")} fill-opacity={0.94} />
            <g clip-path={url("clip")}>
              <g class="m-water" style={{ transform: `translateY(${waterOffset(finite(props.fill, 0))}px)` }}>
                <path class="m-wave-back" d={BACK_WAVE} fill={skin.back} fill-opacity={0.75} />
                <path class="m-wave-front" d={FRONT_WAVE} fill={url("water")} />
              </g>
              <g class="m-bubbles" fill="#fff" fill-opacity={0.55}>
                <circle class="m-bubble" cx={38} cy={84} r={1.8} />
                <circle class="m-bubble" cx={55} cy={86} r={1.3} />
                <circle class="m-bubble" cx={64} cy={83} r={2.1} />
              </g>
            </g>
            <path d="M27.5 43Q29 33.5 38.5 29.5" fill="none" stroke="#fff" stroke-width={ow} stroke-linecap="round" stroke-opacity={0.9} />
            <circle cx={26.6} cy={49.5} r={ow * 0.65} fill="#fff" fill-opacity={0.9} />
            <path d={GLASS_PATH} fill="none" stroke={INK} stroke-width={ow} stroke-linejoin="round" />
            <g class="m-face" style={{ transform: `translate(${lookX * 2.2}px, ${lookY * 1.6}px)` }}>
              <ellipse cx={31.5} cy={60} rx={4.3} ry={2.5} fill="#ff8fa8" fill-opacity={blush} />
              <ellipse cx={68.5} cy={60} rx={4.3} ry={2.5} fill="#ff8fa8" fill-opacity={blush} />
              <Face mood={mood} ow={ow} />
            </g>
            {hat !== "none" && <HatShape hat={hat} ow={ow} />}
            {pose === "offer" && (
              <g class="m-cup">
                <path d="M83 37.5L92.5 37.5L91.4 50.5L84.1 50.5Z" fill="#F7FDFF" stroke={INK} stroke-width={ow * 0.7} stroke-linejoin="round" />
                <path d="M83.6 44L91.9 44L91.4 50.5L84.1 50.5Z" fill={skin.top} />
              </g>
            )}
            <path class="m-sweat" d="M69.5 36.5Q73 41.5 69.5 44Q66 41.5 69.5 36.5Z" fill="#5bc8ff" stroke={INK} stroke-width={ow * 0.4} />
            {/* Drawn letters, not words: a screen reader hears the mood from the name instead. */}
            <g class="m-zzz" aria-hidden="true" fill={INK} font-family="Fredoka, Nunito, sans-serif" font-weight="600">
              <text class="m-z" x={73} y={26} font-size={9}>z</text>
              <text class="m-z" x={81} y={17} font-size={7}>z</text>
              <text class="m-z" x={87.5} y={10} font-size={5.5}>z</text>
            </g>
          </g>
          <g class="m-sparkles">
            <Sparkle x={9} y={30} r={4.2} />
            <Sparkle x={91} y={36} r={3.6} />
            <Sparkle x={12} y={78} r={3.2} />
            <Sparkle x={89} y={80} r={4} />
          </g>
        </g>
      </g>
    </svg>
  );
}
