import { render, screen } from "@testing-library/preact";
import { describe, expect, it, vi } from "vitest";
import { Mascot, MOODS, waterOffset, type MascotProps } from "../../src/shared/Mascot";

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
