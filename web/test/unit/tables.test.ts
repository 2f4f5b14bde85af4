import { describe, expect, it } from "vitest";
import { DRINK_KINDS, HATS, NEWS, SKINS, drinkLabel, hatById, isUnlocked, skinById } from "../../src/shared/tables";
import { moodLine, nextSeed, nudgeLine, quietLabel, reminderTitle } from "../../src/shared/texts";
import type { Mood, Quiet } from "../../src/shared/types";

describe("text tables", () => {
  it.each([
    ["thirsty", 0.2, "A little parched…"],
    ["drinking", 0.2, "Pluuuvo!"],
    ["sleepy", 0, "Snoozing. Wake me when you're back."],
    ["celebrating", 1.1, "Goal reached! You're glowing."],
    ["happy", 1, "Full and fabulous."],
    ["happy", 0.99, "Feeling fresh."],
    ["idle", 0.1, "Sipping along nicely."],
    ["idle", 0, "Ready when you are."],
    ["poked", 0, "Ready when you are."],
  ] as [Mood, number, string][])("moodLine(%s, %s)", (mood, progress, text) => {
    expect(moodLine(mood, progress)).toBe(text);
  });

  it.each([
    ["snoozed", "Snoozed"],
    ["meeting", "In a meeting"],
    ["paused", "Paused for today"],
    ["fullscreen", "Quiet during full screen"],
    ["call", "Quiet during your call"],
    ["away", "You're away"],
    ["locked", "Screen locked"],
    ["offhours", "Off hours"],
    [null, undefined],
    ["toString", undefined],
  ] as [Quiet | null, string | undefined][])("quietLabel(%s)", (quiet, text) => {
    expect(quietLabel(quiet)).toBe(text);
  });

  it.each([
    [0, 0, "Psst… sip break?"],
    [1, 5, "My straw's feeling a bit dry."],
    [2, 2, "*dramatic straw droop*"],
    [3, 3, "I'll stop asking. But… water?"],
    [7, 0, "Okay, last nudge, promise. Sip?"],
  ])("nudgeLine(level %s, seed %s) clamps the level and wraps the seed", (level, seed, text) => {
    expect(nudgeLine(level, seed)).toBe(text);
  });

  it("reminderTitle wraps over six titles and the seed grows by 1 to 3", () => {
    expect(reminderTitle(0)).toBe("Hydrate time!");
    expect(reminderTitle(7)).toBe("Sip break?");
    expect(nextSeed(4, () => 0)).toBe(5);
    expect(nextSeed(4, () => 0.999)).toBe(7);
  });
});

describe("drinks, skins, hats and news", () => {
  it("offers six kinds and labels the rest", () => {
    expect(DRINK_KINDS.map((d) => d.kind)).toEqual(["water", "tea", "coffee", "juice", "milk", "sparkling"]);
    expect(drinkLabel(undefined)).toBe("Water");
    expect(drinkLabel(null)).toBe("Water");
    expect(drinkLabel("tea")).toBe("Tea");
    expect(drinkLabel("other")).toBe("Drink");
  });

  it("falls back for ids that are not in the tables", () => {
    expect(skinById("berry").name).toBe("Berry");
    for (const id of ["nope", "", "<b>x</b>", "__proto__", undefined]) {
      expect(skinById(id).id).toBe("classic");
      expect(hatById(id).id).toBe("none");
    }
    expect(hatById("crown").name).toBe("Crown");
  });

  it.each([
    ["grape", 2, 0, false],
    ["grape", 3, 0, true],
    ["cola", 9, 4, false],
    ["cola", 0, 5, true],
    ["classic", 0, 0, true],
  ])("skin %s unlocked at best streak %s, goal days %s: %s", (id, bestStreak, goalDays, open) => {
    expect(isUnlocked(skinById(id), { bestStreak, goalDays })).toBe(open);
  });

  it.each([
    ["party", 0, 0, false],
    ["party", 0, 1, true],
    ["crown", 6, 9, false],
    ["crown", 7, 0, true],
    ["beanie", 0, 0, true],
  ])("hat %s unlocked at best streak %s, goal days %s: %s", (id, bestStreak, goalDays, open) => {
    expect(isUnlocked(hatById(id), { bestStreak, goalDays })).toBe(open);
  });

  it("keeps the tables in their order", () => {
    expect(SKINS.map((s) => s.id)).toEqual(["classic", "berry", "matcha", "lemon", "grape", "cola"]);
    expect(HATS.map((h) => h.id)).toEqual(["none", "beanie", "cap", "bow", "headphones", "party", "crown"]);
    expect(NEWS.map((n) => n.version)).toEqual(["0.5.8", "0.5.6", "0.5.5", "0.5.4"]);
    expect(NEWS.every((n) => n.title === "New in Pluvo")).toBe(true);
  });
});
