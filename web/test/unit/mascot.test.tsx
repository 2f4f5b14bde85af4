import { render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { act } from "preact/test-utils";
import {
  blinkSteps,
  cssEase,
  endlessMotions,
  Mascot,
  motionPeriod,
  MOODS,
  SHUT_EYES,
  waterOffset,
  type MascotProps,
} from "../../src/shared/Mascot";

const draw = (props: Partial<MascotProps> = {}) => {
  const { container } = render(<Mascot mood="idle" {...props} />);
  return container.querySelector("svg")!;
};
const water = (svg: SVGElement) => (svg.querySelector(".m-water") as SVGGElement).style.transform;

describe("Mascot", () => {
  it.each(MOODS)("is an image named after its mood: %s", (mood) => {
    const svg = draw({ mood, size: 40 });
    expect(screen.getByRole("img", { name: `Pluvo is ${mood}` })).toBe(svg);
    expect(svg.getAttribute("width")).toBe("40");
    expect(svg.classList.contains(`mood-${mood}`)).toBe(true);
  });

  it.each(MOODS)("draws no letter a screen reader would read out: %s", (mood) => {
    const svg = draw({ mood });
    const letters = [...svg.querySelectorAll("text")];
    expect(letters.length).toBeGreaterThan(0);
    for (const letter of letters) expect(letter.closest('[aria-hidden="true"]')).not.toBeNull();
  });

  it("keeps separate gradients and clip paths for two characters on one page", () => {
    const { container } = render(
      <div>
        <Mascot mood="idle" skin="berry" />
        <Mascot mood="happy" skin="matcha" />
      </div>,
    );
    const [a, b] = [...container.querySelectorAll("svg")];
    const ids = (svg: Element) => [...svg.querySelectorAll("[id]")].map((e) => e.id);
    expect(ids(a!)).toHaveLength(3);
    expect(ids(a!).filter((id) => ids(b!).includes(id))).toEqual([]);
    for (const [svg, top] of [
      [a!, "#FFA6C9"],
      [b!, "#C7EE8F"],
    ] as const) {
      const front = svg.querySelector(".m-wave-front")!.getAttribute("fill")!;
      const gradient = svg.querySelector(`#${/url\(#(.+)\)/.exec(front)![1]}`)!;
      expect(svg.contains(gradient)).toBe(true);
      expect(gradient.querySelector("stop")!.getAttribute("stop-color")).toBe(top);
      const clip = /url\(#(.+)\)/.exec(svg.querySelector("[clip-path]")!.getAttribute("clip-path")!)![1]!;
      expect(svg.querySelector(`#${clip}`)).not.toBeNull();
    }
  });

  it.each([
    [1.5, 1],
    [-0.2, 0],
    [Number.NaN, 0],
    [0.5, 0.5],
  ])("fill %s draws the water as fill %s", (fill, same) => {
    expect(water(draw({ fill }))).toBe(`translateY(${waterOffset(same)}px)`);
  });

  it("puts the surface at the bottom when empty and just below the rim when full", () => {
    expect([waterOffset(0), waterOffset(1)]).toEqual([86, 30]);
  });

  it("drops the hat and the straw's stripes when tiny, and keeps them otherwise", () => {
    const big = draw({ hat: "crown" });
    expect(big.querySelector(".m-hat")).not.toBeNull();
    expect(big.querySelector(".m-stripes")).not.toBeNull();
    const tiny = draw({ hat: "crown", tiny: true });
    expect(tiny.querySelector(".m-hat")).toBeNull();
    expect(tiny.querySelector(".m-stripes")).toBeNull();
  });

  it("wears a golden crown with five points", () => {
    const crown = draw({ hat: "crown" }).querySelector(".m-hat path[fill='#FFD45C']")!;
    const points = [...crown.getAttribute("d")!.matchAll(/(-?[\d.]+)[ ,](-?[\d.]+)/g)].map((m) => Number(m[2]));
    // A point is a corner higher (smaller y) than the corners on both sides of it.
    const tips = points.filter((y, i) => i > 0 && i < points.length - 1 && y < points[i - 1]! && y < points[i + 1]!);
    expect(tips).toHaveLength(5);
  });

  it.each([
    ["offer", true],
    ["wave", false],
    ["walk2", false],
    [null, false],
  ] as const)("pose %s shows the cup: %s", (pose, cup) => {
    expect(draw({ pose }).querySelector(".m-cup") !== null).toBe(cup);
  });

  it("draws stored ids it does not know as the classic skin and no hat, without an error", () => {
    const error = vi.spyOn(console, "error");
    const svg = draw({ skin: '"><script>alert(1)</script>', hat: "<img src=x>", mood: "weird" as never, pose: "moonwalk" as never });
    expect(svg.querySelector("linearGradient:last-of-type stop")!.getAttribute("stop-color")).toBe("#7FD8FF");
    expect(svg.querySelector(".m-hat")).toBeNull();
    expect(svg.querySelector("script, img")).toBeNull();
    expect(svg.getAttribute("aria-label")).toBe("Pluvo is idle");
    expect(svg.classList.contains("posed")).toBe(false);
    expect(error).not.toHaveBeenCalled();
  });

  it("passes the caller's classes, the blink and the look through, and points at a click target", () => {
    const onClick = vi.fn();
    const svg = draw({ className: "hop-a", blink: true, animate: true, look: { x: 2, y: -1 }, onClick });
    expect([...svg.classList]).toEqual(expect.arrayContaining(["hop-a", "blink", "animate", "clickable"]));
    expect((svg.querySelector(".m-face") as SVGGElement).style.transform).toBe("translate(2.2px, -1.6px)");
    svg.dispatchEvent(new MouseEvent("click", { bubbles: true }));
    expect(onClick).toHaveBeenCalledTimes(1);
  });
});

describe("Mascot's endless motion", () => {
  const front = (svg: SVGElement) => (svg.querySelector(".m-wave-front") as SVGElement).style.transform;
  const body = (svg: SVGElement) => (svg.querySelector(".m-body") as SVGElement).style.transform;

  it.each([
    [20, 1],
    [52, 1],
    [168, 2.6 / 34],
    [400, 0.05],
  ])("at %s px steps every %s s", (size, period) => {
    expect(motionPeriod(size)).toBeCloseTo(period, 6);
  });

  it.each([
    ["idle", 0, ".m-wave-front", "translateX(0.00px)"],
    ["idle", 1.3, ".m-wave-front", "translateX(-10.00px)"],
    ["idle", 1.95, ".m-wave-back", "translateX(-10.00px)"],
    ["idle", 1.7, ".m-body", "scale(1.0120, 1.0250)"],
    ["happy", 3.4, ".m-body", "scale(1.0000, 1.0000)"],
    ["sleepy", 2.4, ".m-body", "scale(1.0120, 1.0250)"],
    ["thirsty", 1.5, ".m-straw", "rotate(34.00deg)"],
    ["thirsty", 2.08, ".m-sweat", "translateY(9.00px)"],
  ] as const)("%s at %s s moves %s to %s", (mood, t, part, transform) => {
    expect(endlessMotions(mood, t)[part]!.transform).toBe(transform);
  });

  it("shows each mood's extras only in that mood", () => {
    const parts = (mood: (typeof MOODS)[number]) => Object.keys(endlessMotions(mood, 1)).sort();
    expect(parts("thirsty")).toEqual([".m-straw", ".m-sweat", ".m-wave-back", ".m-wave-front"]);
    expect(parts("sleepy")).toContain(".m-z:nth-child(3)");
    expect(parts("drinking")).toEqual([".m-wave-back", ".m-wave-front"]);
  });

  it("steps the waves from a timer once a period while animated, and lets go when no longer animated", () => {
    vi.useFakeTimers();
    vi.spyOn(performance, "now").mockImplementation(() => Date.now());
    const { container, rerender } = render(<Mascot mood="idle" size={52} animate />);
    const svg = container.querySelector("svg")!;
    const first = front(svg);
    expect(first).toMatch(/^translateX\(/);
    expect(vi.getTimerCount()).toBe(1);
    act(() => void vi.advanceTimersByTime(1000));
    expect(front(svg)).not.toBe(first);
    expect(body(svg)).toMatch(/^scale\(/);
    rerender(<Mascot mood="idle" size={52} />);
    expect(vi.getTimerCount()).toBe(0);
    expect([front(svg), body(svg)]).toEqual(["", ""]);
    expect(svg.classList.contains("animate")).toBe(false);
  });

  it("moves a small character a step each second without pause, its waves at their own speed", () => {
    vi.useFakeTimers();
    const svg = draw({ mood: "drinking", size: 52, animate: true });
    const seen = [front(svg)];
    for (let s = 0; s < 20; s++) {
      act(() => void vi.advanceTimersByTime(1000));
      seen.push(front(svg));
    }
    // A step each second, every second.
    expect(seen.slice(1).every((f, i) => f !== seen[i])).toBe(true);
    // The front wave slides 20 units every 2.6 s: a second of motion per second of time.
    const x = (f: string) => Number(/-?[\d.]+/.exec(f)![0]);
    const stride = (x(seen[0]!) - x(seen[1]!) + 20) % 20;
    expect(stride).toBeCloseTo(20 / 2.6, 1);
    expect((x(seen[0]!) - x(seen[7]!) + 40) % 20).toBeCloseTo(((7 * 20) / 2.6) % 20, 1);
  });

  it("holds still, with no timer, on a hidden page, and moves again once the page is shown", () => {
    vi.useFakeTimers();
    const state = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    const svg = draw({ animate: true });
    expect(svg.classList.contains("animate")).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
    expect(front(svg)).toBe("");
    state.mockReturnValue("visible");
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(svg.classList.contains("animate")).toBe(true);
    expect(vi.getTimerCount()).toBe(1);
  });

  it("holds still when scrolled out of view", () => {
    vi.useFakeTimers();
    let report: (entries: { isIntersecting: boolean }[]) => void = () => undefined;
    vi.stubGlobal(
      "IntersectionObserver",
      class {
        constructor(callback: typeof report) {
          report = callback;
        }
        observe() {}
        disconnect() {}
      },
    );
    try {
      const svg = draw({ animate: true });
      expect(svg.classList.contains("animate")).toBe(true);
      act(() => report([{ isIntersecting: false }]));
      expect(svg.classList.contains("animate")).toBe(false);
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it("never moves while the system asks for reduced motion, and stops when it starts asking", () => {
    vi.useFakeTimers();
    const mq = {
      matches: true,
      change: () => undefined as void,
      addEventListener: (_: string, f: () => void) => (mq.change = f),
      removeEventListener: () => undefined,
    };
    vi.stubGlobal("matchMedia", () => mq);
    try {
      const svg = draw({ animate: true });
      expect(vi.getTimerCount()).toBe(0);
      expect(front(svg)).toBe("");
      mq.matches = false;
      act(() => mq.change());
      expect(vi.getTimerCount()).toBe(1);
      expect(front(svg)).toMatch(/^translateX\(/);
      mq.matches = true;
      act(() => mq.change());
      expect(vi.getTimerCount()).toBe(0);
      expect(front(svg)).toBe("");
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe("Mascot's blink", () => {
  const eyes = (svg: SVGElement) => [...svg.querySelectorAll<SVGElement>(".m-eye")].map((e) => e.style.transform);
  const halfway = (from: number, to: number) => from + (to - from) * cssEase(0.5);

  it.each([
    ["the island's tiny character", 28, false, [[70, SHUT_EYES]]],
    ["the pet", 88, false, [[70, SHUT_EYES]]],
    ["the Today page's character", 168, false, [[35, halfway(1, SHUT_EYES)], [70, SHUT_EYES]]],
    ["any, with reduced motion", 168, true, [[10, SHUT_EYES]]],
  ] as const)("shuts the eyes of %s (%s px) in steps over 70 ms", (_, size, reduced, steps) => {
    const got = blinkSteps(1, SHUT_EYES, size, reduced);
    expect(got.map(([ms]) => ms)).toEqual(steps.map(([ms]) => ms));
    got.forEach(([, scale], i) => expect(scale).toBeCloseTo(steps[i]![1], 6));
    expect(blinkSteps(SHUT_EYES, SHUT_EYES, size, reduced)).toEqual([]);
  });

  it("eases like CSS's ease: slow to start, most of the way by the middle, exact at the ends", () => {
    expect(cssEase(0)).toBeCloseTo(0, 6);
    expect(cssEase(1)).toBeCloseTo(1, 6);
    expect(cssEase(0.25)).toBeCloseTo(0.4085, 3);
    expect(cssEase(0.5)).toBeCloseTo(0.8024, 3);
  });

  it("shuts the eyes to 12 % of their height over 70 ms while blink is on, opens them after, and leaves no timer", () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<Mascot mood="idle" size={168} />);
    const svg = container.querySelector("svg")!;
    expect(vi.getTimerCount()).toBe(0);
    rerender(<Mascot mood="idle" size={168} blink />);
    expect(svg.classList.contains("blink")).toBe(true);
    expect(eyes(svg)).toEqual(["", ""]);
    act(() => void vi.advanceTimersByTime(35));
    expect(eyes(svg)).toEqual(Array(2).fill(`scaleY(${halfway(1, SHUT_EYES).toFixed(4)})`));
    act(() => void vi.advanceTimersByTime(35));
    expect(eyes(svg)).toEqual(["scaleY(0.1200)", "scaleY(0.1200)"]);
    // Eyes drawn for another mood while shut are shut too.
    rerender(<Mascot mood="happy" size={168} blink />);
    expect(eyes(svg)).toEqual(["scaleY(0.1200)", "scaleY(0.1200)"]);
    rerender(<Mascot mood="happy" size={168} />);
    act(() => void vi.advanceTimersByTime(35));
    expect(eyes(svg)).toEqual(Array(2).fill(`scaleY(${halfway(SHUT_EYES, 1).toFixed(4)})`));
    act(() => void vi.advanceTimersByTime(35));
    expect(eyes(svg)).toEqual(["", ""]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("turns back from where the eyes are when a blink ends halfway", () => {
    vi.useFakeTimers();
    const { container, rerender } = render(<Mascot mood="idle" size={168} blink />);
    const svg = container.querySelector("svg")!;
    act(() => void vi.advanceTimersByTime(35));
    rerender(<Mascot mood="idle" size={168} />);
    act(() => void vi.advanceTimersByTime(70));
    expect(eyes(svg)).toEqual(["", ""]);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("shuts the eyes in one step after 10 ms while the system asks for reduced motion", () => {
    vi.useFakeTimers();
    vi.stubGlobal("matchMedia", () => ({ matches: true, addEventListener: () => undefined, removeEventListener: () => undefined }));
    try {
      const { container, rerender } = render(<Mascot mood="idle" size={168} />);
      const svg = container.querySelector("svg")!;
      rerender(<Mascot mood="idle" size={168} blink />);
      act(() => void vi.advanceTimersByTime(9));
      expect(eyes(svg)).toEqual(["", ""]);
      act(() => void vi.advanceTimersByTime(1));
      expect(eyes(svg)).toEqual(["scaleY(0.1200)", "scaleY(0.1200)"]);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});
