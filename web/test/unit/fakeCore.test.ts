import { beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeCore, type FakeCore } from "../browser/fake-core.mjs";
import limits from "../fixtures/core-limits.json";
import base from "../fixtures/snapshot.json";

// The browser suites' fake core re-implements the core's rules. The core writes its limits to
// fixtures/core-limits.json (and fails its own test when that file is out of date); here the
// fake is driven at each limit and must end where the core does.

const NOW = 1_741_089_600;
const [goalMin, goalMax] = limits.goalMl;
const [glassMin, glassMax] = limits.glassMl;
const [quickMin, quickMax] = limits.quickMl;

declare global {
  interface Window {
    __fakeCore: FakeCore;
    __pluvoEvent?: (name: string, text: string) => void;
  }
}

let core: FakeCore;
let events: [string, unknown][];

beforeEach(() => {
  vi.spyOn(Date, "now").mockReturnValue(NOW * 1000);
  installFakeCore({ snapshot: base });
  core = window.__fakeCore;
  events = [];
  window.__pluvoEvent = (name, text) => events.push([name, JSON.parse(text)]);
});

const lastMl = () => core.state.entries[core.state.entries.length - 1]?.ml;
const drank = () => events.filter(([name]) => name === "pluvo:drank").map(([, payload]) => payload as { source: string; kind: string });

describe("the fake core keeps the core's limits", () => {
  it.each([
    ["a drink above the cap is stored at the cap", "log_drink", { ml: limits.maxDrinkMl + 1 }, () => lastMl(), limits.maxDrinkMl],
    ["a drink at the cap is kept", "log_drink", { ml: limits.maxDrinkMl }, () => lastMl(), limits.maxDrinkMl],
    ["a drink of nothing counts as the least", "log_drink", { ml: 0 }, () => lastMl(), limits.minDrinkMl],
    [
      "the drink event carries the source cut to its length",
      "log_drink",
      { ml: 100, source: "x".repeat(limits.drankSourceChars + 5) },
      () => drank()[0]?.source.length,
      limits.drankSourceChars,
    ],
    ["history answers the longest it keeps", "get_history", { days: limits.historyDays + 1 }, (answer: unknown) => (answer as unknown[]).length, limits.historyDays],
    ["a snooze is cut to the longest", "snooze", { minutes: limits.snoozeMinutes + 1 }, () => core.state.snoozeUntil, NOW + limits.snoozeMinutes * 60],
    ["a meeting is cut to the longest", "meeting", { minutes: limits.meetingMinutes + 1 }, () => core.state.meetingUntil, NOW + limits.meetingMinutes * 60],
    ["a goal below the least", "update_settings", { settings: { goalMl: 0 } }, () => core.state.settings.goalMl, goalMin],
    ["a goal above the most", "update_settings", { settings: { goalMl: 1e9 } }, () => core.state.settings.goalMl, goalMax],
    [
      "glasses outside their range",
      "update_settings",
      { settings: { glasses: [0, 1e9, glassMax] } },
      () => core.state.settings.glasses,
      [glassMin, glassMax, glassMax],
    ],
    ["a quick amount below the least", "update_settings", { settings: { quickMl: 0 } }, () => core.state.settings.quickMl, quickMin],
    ["a quick amount above the most", "update_settings", { settings: { quickMl: 1e9 } }, () => core.state.settings.quickMl, quickMax],
    [
      "a start after the latest",
      "update_settings",
      { settings: { workStartMin: 1439, workEndMin: 1440 } },
      () => core.state.settings.workStartMin,
      limits.workStartMaxMin,
    ],
    [
      "an end before the start is stretched to the shortest span",
      "update_settings",
      { settings: { workStartMin: 540, workEndMin: 450 } },
      () => core.state.settings.workEndMin,
      540 + limits.workSpanMin,
    ],
    ["the news seen are this version's", "news_seen", {}, () => core.state.settings.seenVersion, limits.version],
  ] as const)("%s", (_, cmd, args, read, expected) => {
    const answer = core.run(cmd, structuredClone(args) as Record<string, unknown>);
    expect(read(answer)).toEqual(expected);
  });

  it("keeps every kind of drink the core knows, and takes one it does not know as other", () => {
    for (const kind of limits.drinkKinds) core.run("log_drink", { ml: 100, kind });
    core.run("log_drink", { ml: 100, kind: "lemonade" });
    const kinds = core.state.entries.slice(-limits.drinkKinds.length - 1).map((e) => e.kind);
    expect(kinds).toEqual([...limits.drinkKinds, "other"]);
    expect(drank().map((d) => d.kind)).toEqual(kinds);
  });
});
