import { act, fireEvent, render, screen } from "@testing-library/preact";
import { useState } from "preact/hooks";
import { describe, expect, it, vi } from "vitest";
import { AmountStepper } from "../../src/shared/AmountStepper";
import { Confetti, CONFETTI_PIECES } from "../../src/shared/controls/Confetti";
import { Icon, ICON_NAMES } from "../../src/shared/controls/Icon";
import { NumberField } from "../../src/shared/controls/NumberField";
import { Slider } from "../../src/shared/controls/Slider";
import { TimeField } from "../../src/shared/controls/TimeField";
import { DrinkIcon } from "../../src/shared/DrinkIcon";
import { DrinkPicker } from "../../src/shared/DrinkPicker";
import type { Unit } from "../../src/shared/types";
import { typeTime } from "./dashboardHarness";
import { deferred } from "./fakeTransport";

describe("AmountStepper", () => {
  const setup = (ml: number, unit: Unit) => {
    const onChange = vi.fn();
    render(<AmountStepper ml={ml} unit={unit} drink="Tea" onChange={onChange} />);
    const less = screen.getByRole("button", { name: "Less tea" }) as HTMLButtonElement;
    const more = screen.getByRole("button", { name: "More tea" }) as HTMLButtonElement;
    return { onChange, less, more };
  };

  it.each<[number, Unit, "Less" | "More", number | "disabled"]>([
    [30, "ml", "Less", "disabled"],
    [50, "ml", "Less", "disabled"],
    [30, "ml", "More", 100],
    [150, "ml", "Less", 100],
    [150, "oz", "More", 236],
    [150, "oz", "Less", 118],
    [1480, "ml", "More", 1500],
    [1500, "ml", "More", "disabled"],
    [1500, "oz", "More", "disabled"],
    [1490, "oz", "More", 1500],
  ])("%s ml in %s: %s gives %s", (ml, unit, button, result) => {
    const s = setup(ml, unit);
    const b = button === "Less" ? s.less : s.more;
    if (result === "disabled") {
      expect(b.disabled).toBe(true);
      return;
    }
    fireEvent.click(b);
    expect(s.onChange).toHaveBeenCalledWith(result);
  });

  it.each([
    [-10, 0, 300],
    [10, 0, 200],
    [0, 40, undefined],
  ])("the wheel (deltaY %s, deltaX %s) changes 250 ml to %s", (deltaY, deltaX, result) => {
    const s = setup(250, "ml");
    fireEvent.wheel(screen.getByTitle("Scroll to change"), { deltaY, deltaX });
    if (result === undefined) expect(s.onChange).not.toHaveBeenCalled();
    else expect(s.onChange).toHaveBeenCalledWith(result);
  });

  // A press says the amount it chose; a press that changes nothing says nothing.
  // [amount, unit, presses, what is said after them]
  it.each<[number, Unit, ("Less tea" | "More tea")[], string]>([
    [150, "ml", ["More tea"], "200 ml of tea"],
    [150, "oz", ["Less tea"], "4 oz of tea"],
    [1480, "ml", ["More tea"], "1500 ml of tea"],
    [150, "ml", ["More tea", "More tea"], "200 ml of tea"],
  ])("%s ml in %s: %o says %s", (ml, unit, presses, said) => {
    setup(ml, unit);
    const region = document.querySelector("[data-spoken]")!;
    const spoken: Element[] = [];
    for (const name of presses) {
      fireEvent.click(screen.getByRole("button", { name }));
      spoken.push(region.firstElementChild!);
    }
    expect(region.textContent).toBe(said);
    // The same words again are a new element, which is what WebKitGTK reports to a screen reader.
    expect(new Set(spoken).size).toBe(presses.length);
  });

  it("the wheel past the largest amount says nothing", () => {
    setup(1500, "ml");
    fireEvent.wheel(screen.getByTitle("Scroll to change"), { deltaY: -10 });
    expect(document.querySelector("[data-spoken]")?.textContent).toBe("");
  });

  it("shows the step amount and the drink", () => {
    setup(1500, "ml");
    expect(screen.getByText("1500 ml")).toBeTruthy();
    expect(screen.getByText("Tea")).toBeTruthy();
  });
});

describe("DrinkPicker", () => {
  it("offers the six kinds as a radio group and reports kind, amount and log", () => {
    const onKind = vi.fn();
    const onMl = vi.fn();
    const onLog = vi.fn();
    render(<DrinkPicker kind="coffee" ml={250} unit="ml" onKind={onKind} onMl={onMl} onLog={onLog} />);
    const group = screen.getByRole("radiogroup", { name: "Drink" });
    const radios = [...group.querySelectorAll('[role="radio"]')];
    expect(radios.map((r) => r.getAttribute("aria-label"))).toEqual(["Water", "Tea", "Coffee", "Juice", "Milk", "Sparkling"]);
    expect(radios.map((r) => r.getAttribute("aria-checked"))).toEqual(["false", "false", "true", "false", "false", "false"]);
    expect(screen.getByText("Coffee", { selector: ".stepper-drink" })).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: "Milk" }));
    fireEvent.click(screen.getByRole("button", { name: "More coffee" }));
    fireEvent.click(screen.getByRole("button", { name: "Cheers!" }));
    expect(onKind).toHaveBeenCalledWith("milk");
    expect(onMl).toHaveBeenCalledWith(300);
    expect(onLog).toHaveBeenCalledTimes(1);
  });
});

/** A number field bound to a value the test owns, as a page binds it to the snapshot. */
function numberField(initial: number, onChange: (v: number) => unknown, min = 1, max = 2000) {
  let setOutside!: (v: number) => void;
  function Host() {
    const [value, setValue] = useState(initial);
    setOutside = setValue;
    return <NumberField label="Glass" value={value} min={min} max={max} onChange={onChange} />;
  }
  render(<Host />);
  const input = screen.getByLabelText("Glass") as HTMLInputElement;
  const type = (text: string) => {
    act(() => input.focus());
    fireEvent.input(input, { target: { value: text } });
  };
  const leave = () => act(() => input.blur());
  return { input, type, leave, setOutside: (v: number) => act(() => setOutside(v)) };
}

describe("NumberField", () => {
  it.each<[string, number, string, string, number | undefined]>([
    ["0 restores the previous value", 150, "0", "150", undefined],
    ["empty restores the previous value", 150, "", "150", undefined],
    ["2500 shows and sends the maximum", 150, "2500", "2000", 2000],
    ["the same value sends nothing", 150, "150", "150", undefined],
    ["a new value is sent", 150, "400", "400", 400],
    ["non-digits are dropped while typing", 150, "4a0-0", "400", 400],
  ])("%s", (_name, value, typed, shown, sent) => {
    const onChange = vi.fn();
    const f = numberField(value, onChange);
    f.type(typed);
    f.leave();
    expect(f.input.value).toBe(shown);
    if (sent === undefined) expect(onChange).not.toHaveBeenCalled();
    else expect(onChange).toHaveBeenCalledWith(sent);
  });

  it("Enter leaves the field and commits", () => {
    const onChange = vi.fn();
    const f = numberField(150, onChange);
    f.type("300");
    act(() => void fireEvent.keyDown(f.input, { key: "Enter" }));
    expect(document.activeElement).not.toBe(f.input);
    expect(onChange).toHaveBeenCalledWith(300);
  });

  it("goes back to the stored value when the core keeps another value than the one sent", async () => {
    // Glass 3 is 1500 and the core clamps to 1500: no new snapshot comes.
    const answer = deferred<void>();
    const f = numberField(1500, () => answer.promise, 1, 5000);
    f.type("1800");
    f.leave();
    expect(f.input.value).toBe("1800");
    await act(async () => answer.resolve());
    expect(f.input.value).toBe("1500");
  });

  it("goes back to the stored value when the command fails", async () => {
    const answer = deferred<void>();
    const f = numberField(250, () => answer.promise);
    f.type("300");
    f.leave();
    await act(async () => answer.reject("failed"));
    expect(f.input.value).toBe("250");
  });

  it("shows the value the core stored when it arrives", async () => {
    const answer = deferred<void>();
    const f = numberField(250, () => answer.promise);
    f.type("300");
    f.leave();
    f.setOutside(300);
    await act(async () => answer.resolve());
    expect(f.input.value).toBe("300");
  });
});

describe("Slider", () => {
  it("shows every movement at once and sends one change 220 ms after a drag ends", () => {
    vi.useFakeTimers();
    const onChange = vi.fn();
    render(<Slider label="Goal" value={1000} min={500} max={6000} step={250} format={(v) => `${v} ml`} onChange={onChange} />);
    const input = screen.getByLabelText("Goal") as HTMLInputElement;
    for (const v of [1250, 2000, 3500, 5000, 6000]) {
      fireEvent.input(input, { target: { value: String(v) } });
      act(() => void vi.advanceTimersByTime(100));
    }
    expect(screen.getByText("6000 ml")).toBeTruthy();
    expect(onChange).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(120));
    expect(onChange.mock.calls).toEqual([[6000]]);
    expect(input.style.getPropertyValue("--fill")).toBe("1");
  });
});

describe("TimeField", () => {
  const setup = (value = 540, endOfDay = false) => {
    const onChange = vi.fn();
    const r = render(<TimeField label="Start" value={value} onChange={onChange} endOfDay={endOfDay} />);
    return { onChange, field: screen.getByLabelText("Start") as HTMLInputElement, unmount: r.unmount };
  };

  // Keys as typed after clicking the hour; "Tab" etc. are named keys, other characters typed one by one.
  const keysOf = (typed: string) => typed.match(/Backspace|ArrowUp|ArrowDown|ArrowLeft|ArrowRight|Tab|./g) ?? [];

  it.each<[string, string, boolean, number | undefined, string]>([
    ["0730", "0730", false, 450, "07:30"],
    ["730", "730", false, 450, "07:30"],
    ["7:30", "7:30", false, 450, "07:30"],
    ["07 30", "07 30", false, 450, "07:30"],
    ["7.30", "7.30", false, 450, "07:30"],
    ["0000 on a start", "0000", false, 0, "00:00"],
    ["2400 on a start", "2400", false, undefined, "24:00"],
    ["2530", "2530", false, undefined, "25:00"],
    ["2400 on an end", "2400", true, 1440, "24:00"],
    ["0000 on an end", "0000", true, 0, "00:00"],
    ["2430 on an end", "2430", true, undefined, "24:30"],
    ["7:75", "7:75", false, undefined, "07:75"],
    ["25", "25", false, undefined, "25:00"],
    ["23 alone keeps the minutes", "23", false, 1380, "23:00"],
    ["7 then Tab keeps the minutes", "7Tab", false, 420, "07:00"],
    ["Tab then 45 changes the minutes", "Tab45", false, 585, "09:45"],
    ["ArrowUp on the hour", "ArrowUp", false, 600, "10:00"],
    ["ArrowDown past midnight", "0ArrowRightArrowDown", false, 59, "00:59"],
    ["ArrowUp on 23", "23ArrowLeftArrowUp", false, 0, "00:00"],
    ["ArrowDown on 00", "00ArrowLeftArrowDown", false, 1380, "23:00"],
    ["Backspace clears the hour", "Backspace", false, undefined, "--:00"],
    ["Backspace, then a new hour", "Backspace8", false, 480, "08:00"],
    ["letters are not taken", "7a3b0", false, 450, "07:30"],
  ])("typing %s stores %s", (_name, typed, endOfDay, stored, shown) => {
    const { onChange, field } = setup(540, endOfDay);
    typeTime(field, keysOf(typed), { leave: false });
    expect(field.value).toBe(shown);
    act(() => void fireEvent.blur(field));
    expect(onChange.mock.calls).toEqual(stored === undefined ? [] : [[stored]]);
  });

  it("Shift+Tab as WebKitGTK names it (the Tab key, its name unknown) goes back from the minutes to the hour", () => {
    const { onChange, field } = setup();
    act(() => field.focus());
    fireEvent.keyDown(field, { key: "Tab" });
    const back = new KeyboardEvent("keydown", { key: "Unidentified", code: "Tab", shiftKey: true, bubbles: true, cancelable: true });
    act(() => void field.dispatchEvent(back));
    expect(back.defaultPrevented).toBe(true);
    typeTime(field, "8");
    expect(onChange.mock.calls).toEqual([[480]]);
  });

  it("an impossible entry stays marked as refused until it is cleared and typed again", () => {
    const { onChange, field } = setup();
    typeTime(field, "25", { leave: false });
    expect(field.getAttribute("aria-invalid")).toBe("true");
    expect(field.className).toContain("refused");
    typeTime(field, ["Backspace", "2", "3"], { leave: false });
    expect(field.getAttribute("aria-invalid")).toBeNull();
    expect(field.value).toBe("23:00");
    act(() => void fireEvent.blur(field));
    expect(onChange.mock.calls).toEqual([[1380]]);
  });

  it("shows a new value from outside, and stores the typed time on Enter once", () => {
    const onChange = vi.fn();
    const { rerender } = render(<TimeField label="Start" value={540} onChange={onChange} />);
    const field = screen.getByLabelText("Start") as HTMLInputElement;
    rerender(<TimeField label="Start" value={1020} onChange={onChange} />);
    expect(field.value).toBe("17:00");
    typeTime(field, "6", { leave: false });
    act(() => void fireEvent.keyDown(field, { key: "Enter" }));
    act(() => void fireEvent.blur(field));
    expect(onChange.mock.calls).toEqual([[360]]);
  });

  it.each<[string, string, number[]]>([
    ["typed and left", "2115", [1275]],
    ["typed, not yet complete", "21", [1260]],
    ["typed back to what it was", "0900", []],
    ["never touched", "", []],
  ])("a time %s reaches onChange once by the time the field goes away", (_name, typed, sent) => {
    const { onChange, field, unmount } = setup();
    if (typed) typeTime(field, typed, { leave: false });
    unmount();
    expect(onChange.mock.calls).toEqual(sent.map((m) => [m]));
  });

  it.each([
    ["07:30", 450],
    ["24:00", undefined],
    ["7:5", undefined],
    ["nonsense", undefined],
  ])("pasted text %j stores %s", (text, minutes) => {
    const { onChange, field } = setup();
    fireEvent.input(field, { target: { value: text } });
    expect(onChange.mock.calls).toEqual(minutes === undefined ? [] : [[minutes]]);
    if (minutes === undefined) expect(field.value).toBe("09:00");
  });
});

describe("icons and confetti", () => {
  it("draws every named icon and nothing for an unknown name", () => {
    expect(ICON_NAMES).toHaveLength(17);
    const { container } = render(
      <div>
        {ICON_NAMES.map((n) => (
          <Icon key={n} name={n} />
        ))}
        <Icon name="nope" />
        <DrinkIcon kind="other" size={20} />
      </div>,
    );
    expect(container.querySelectorAll("svg")).toHaveLength(18);
    expect(container.querySelector("svg:last-child")!.getAttribute("width")).toBe("20");
  });

  it("bursts 18 pieces in five colours", () => {
    const { container } = render(<Confetti />);
    expect(container.querySelectorAll(".confetti-piece")).toHaveLength(18);
    expect(CONFETTI_PIECES[0]).toEqual({ x: 70, y: -30, delayMs: 0, colour: "#8fdcff" });
    expect(CONFETTI_PIECES[9]!.x).toBeCloseTo(-70);
    expect(CONFETTI_PIECES[9]!.delayMs).toBe(160);
  });
});
