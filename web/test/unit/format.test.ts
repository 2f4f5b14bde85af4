import { describe, expect, it } from "vitest";
import {
  backAtText,
  formatAmount,
  formatClock,
  formatMinuteOfDay,
  formatStepAmount,
  formatTime,
  formatUntil,
  ozToMl,
  unitOf,
} from "../../src/shared/format";
import { settings } from "./fixtures";

describe("formatAmount", () => {
  it.each([
    [999.6, "ml", "1000 ml"],
    [999.4, "ml", "999 ml"],
    [1000, "ml", "1 L"],
    [1049, "ml", "1 L"],
    [1050, "ml", "1.1 L"],
    [1500, "ml", "1.5 L"],
    [2000, "ml", "2 L"],
    [12345, "ml", "12.3 L"],
    [0, "ml", "0 ml"],
    [250, "oz", "8.5 oz"],
    [300, "oz", "10 oz"],
    [290, "oz", "9.8 oz"],
    [2000, "oz", "68 oz"],
  ] as const)("%s in %s shows %s", (ml, unit, text) => {
    expect(formatAmount(ml, unit)).toBe(text);
  });

  it.each([
    [250, "ml", "250", "ml"],
    [1500, "ml", "1.5", "L"],
    [250, "oz", "8.5", "oz"],
  ] as const)("without its unit, %s %s prints %s beside %s", (ml, unit, number, u) => {
    expect(formatAmount(ml, unit, false)).toBe(number);
    expect(unitOf(ml, unit)).toBe(u);
  });
});

describe("step amounts and ounce input", () => {
  it.each([
    [1500, "ml", "1500 ml"],
    [150, "ml", "150 ml"],
    [236, "oz", "8 oz"],
    [59, "oz", "2 oz"],
  ] as const)("%s in %s shows %s (never litres)", (ml, unit, text) => {
    expect(formatStepAmount(ml, unit)).toBe(text);
  });

  it.each([
    [8, 237],
    [1, 30],
    [0, 0],
  ])("%s oz is %s ml", (oz, ml) => {
    expect(ozToMl(oz)).toBe(ml);
  });
});

describe("times", () => {
  it.each([
    [0, "00:00"],
    [540, "09:00"],
    [1079, "17:59"],
    [1440, "00:00"],
    [1505, "01:05"],
  ])("formatClock(%s) is %s", (m, text) => {
    expect(formatClock(m)).toBe(text);
  });

  it.each([
    [30, "any moment now"],
    [-600, "any moment now"],
    [90, "in 2 min"],
    [119 * 60, "in 1 h 59 min"],
    [7200, "in 2 h"],
    [7200 + 5 * 60, "in 2 h 5 min"],
    [59 * 60 + 20, "in 59 min"],
  ])("formatUntil of %s s ahead is %s", (ahead, text) => {
    expect(formatUntil(1_700_000_000 + ahead, 1_700_000_000)).toBe(text);
  });

  it("formats a time and a minute of the day as the same local clock time", () => {
    const at = new Date(2025, 2, 4, 14, 5, 0);
    const text = formatTime(at.getTime() / 1000);
    expect(text).toMatch(/\b(2|14):05\b/);
    expect(formatMinuteOfDay(14 * 60 + 5, at)).toBe(text);
  });
});

describe("backAtText", () => {
  // 2025-03-03 is a Monday.
  const at = (day: number, h: number, m = 0) => new Date(2025, 2, day, h, m);
  const start = formatMinuteOfDay(540);
  const weekdays = [true, true, true, true, true, false, false];
  it.each([
    ["Monday before the start", weekdays, at(3, 7, 30), `Back at ${start}`],
    ["Monday after the end", weekdays, at(3, 19), `Back tomorrow at ${start}`],
    ["Friday evening", weekdays, at(7, 19), `Back Monday at ${start}`],
    ["Saturday", weekdays, at(8, 10), `Back Monday at ${start}`],
    ["Sunday", weekdays, at(9, 10), `Back tomorrow at ${start}`],
    ["only Monday, Monday evening", [true, false, false, false, false, false, false], at(3, 19), `Back Monday at ${start}`],
    ["only Wednesday, Monday", [false, false, true, false, false, false, false], at(3, 19), `Back Wednesday at ${start}`],
    ["no active day", [false, false, false, false, false, false, false], at(3, 7), "Reminders are off every day"],
  ])("%s", (_name, workDays, now, text) => {
    expect(backAtText(settings({ workDays, workStartMin: 540 }), now)).toBe(text);
  });
});
