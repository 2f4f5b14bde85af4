import { act, render, screen } from "@testing-library/preact";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { springEasing, useActive, useBlink, useFlash } from "../../src/shared/hooks";

describe("springEasing", () => {
  it.each([
    [0.42, 0.8, 404],
    [0.45, 1, 346],
    [2, 0.1, 1200],
  ])("period %s, damping %s lasts %s ms", (period, damping, ms) => {
    const { easing, durationMs } = springEasing(period, damping, true);
    expect(durationMs).toBe(ms);
    const points = /^linear\((.*)\)$/.exec(easing)![1]!.split(", ");
    expect(points).toHaveLength(49);
    expect(points[0]).toBe("0.0000");
    expect(points[48]).toBe("1");
    expect(points.slice(0, 48).every((p) => /^-?\d+\.\d{4}$/.test(p))).toBe(true);
  });

  it("overshoots when under-damped and falls back without linear() easing", () => {
    const points = springEasing(0.42, 0.8, true).easing.slice(7, -1).split(", ").map(Number);
    expect(Math.max(...points)).toBeGreaterThan(1);
    expect(springEasing(undefined, undefined, false)).toEqual({ easing: "cubic-bezier(0.3, 1.25, 0.5, 1)", durationMs: 404 });
  });
});

function Blink({ on }: { on: boolean }) {
  return <p data-testid="b">{String(useBlink(on))}</p>;
}

describe("useBlink", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.spyOn(Math, "random").mockReturnValue(0);
  });
  const shown = () => screen.getByTestId("b").textContent;
  const wait = (ms: number) => act(() => void vi.advanceTimersByTime(ms));

  it("blinks for 130 ms after each wait of 3.5 to 7 s", () => {
    render(<Blink on />);
    wait(3499);
    expect(shown()).toBe("false");
    wait(1);
    expect(shown()).toBe("true");
    wait(130);
    expect(shown()).toBe("false");
    wait(3500);
    expect(shown()).toBe("true");
  });

  it("never blinks while off or while the page is hidden", () => {
    const view = render(<Blink on={false} />);
    wait(20000);
    expect(shown()).toBe("false");
    view.unmount();
    vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    render(<Blink on />);
    wait(20000);
    expect(shown()).toBe("false");
  });

  it("arms no timer while the page is hidden and starts a fresh wait when it is shown", () => {
    const state = vi.spyOn(document, "visibilityState", "get").mockReturnValue("hidden");
    render(<Blink on />);
    expect(vi.getTimerCount()).toBe(0);
    state.mockReturnValue("visible");
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(vi.getTimerCount()).toBe(1);
    wait(3500);
    expect(shown()).toBe("true");
    state.mockReturnValue("hidden");
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
    expect(shown()).toBe("false");
    expect(vi.getTimerCount()).toBe(0);
  });
});

function Flash() {
  const [v, set] = useFlash<string>(1000);
  return (
    <button data-testid="f" onClick={() => set("hi")}>
      {v ?? "-"}
    </button>
  );
}

describe("useFlash", () => {
  it("shows each value for its time, restarting on every set", () => {
    vi.useFakeTimers();
    render(<Flash />);
    const b = screen.getByTestId("f");
    act(() => b.click());
    expect(b.textContent).toBe("hi");
    act(() => void vi.advanceTimersByTime(800));
    act(() => b.click());
    act(() => void vi.advanceTimersByTime(800));
    expect(b.textContent).toBe("hi");
    act(() => void vi.advanceTimersByTime(200));
    expect(b.textContent).toBe("-");
  });
});

function Active() {
  return <p data-testid="a">{String(useActive(12000))}</p>;
}

describe("useActive", () => {
  it("holds while focused and visible with input less than 12 s ago; a blur ends it at once", () => {
    vi.useFakeTimers();
    vi.spyOn(document, "hasFocus").mockReturnValue(true);
    render(<Active />);
    const shown = () => screen.getByTestId("a").textContent;
    expect(shown()).toBe("true");
    act(() => void vi.advanceTimersByTime(6000));
    act(() => void window.dispatchEvent(new MouseEvent("mousemove")));
    act(() => void vi.advanceTimersByTime(11000));
    expect(shown()).toBe("true");
    act(() => void vi.advanceTimersByTime(1000));
    expect(shown()).toBe("false");
    act(() => void window.dispatchEvent(new KeyboardEvent("keydown")));
    expect(shown()).toBe("true");
    act(() => void window.dispatchEvent(new Event("blur")));
    expect(shown()).toBe("false");
  });
});
