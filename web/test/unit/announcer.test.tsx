import { act, render } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { announce, Announcer } from "../../src/shared/Announcer";
import { createBridge } from "../../src/shared/bridge";
import type { StateSnapshot } from "../../src/shared/types";
import { FakeTransport } from "./fakeTransport";
import { snapshot } from "./fixtures";

/** A page with nothing but its Announcer; `speaks` is the core's answer to the page's shared news. */
async function page(speaks: boolean, snap: StateSnapshot = snapshot()) {
  const t = new FakeTransport();
  t.answer = (c) => Promise.resolve(c.cmd === "announce" ? (c.args.shared === true ? speaks : true) : null);
  const { container } = render(<Announcer bridge={createBridge(t)} snap={snap} reminders={() => "Reminders line"} />);
  await act(async () => {});
  const region = container.querySelector('[role="status"]') as HTMLElement;
  // Every element the region is given, in order: what a web view tells a screen reader of.
  const added: Element[] = [];
  new MutationObserver((records) => {
    for (const r of records) r.addedNodes.forEach((n) => n instanceof Element && added.push(n));
  }).observe(region, { childList: true, subtree: true });
  const settle = () => act(async () => {});
  return {
    t,
    region,
    added,
    asked: () => t.calls.filter((c) => c.cmd === "announce").map((c) => [c.args.text, c.args.shared]),
    drank: async (ml: number, kind: string, crossedGoal = false) => {
      await act(() => t.emit("pluvo:drank", { ml, kind, crossedGoal, source: "hotkey" }));
      await settle();
    },
    push: async (s: StateSnapshot) => {
      await act(() => t.emit("pluvo:state", s));
      await settle();
    },
    settle,
  };
}

describe("the live region", () => {
  // [the page, whether the core lets it speak, what its region shows]
  it.each([
    ["the page that speaks for the program", true, ["+250 ml water"]],
    ["any other open page", false, []],
  ] as const)("%s shows a drink (every page asks the core)", async (_, speaks, shown) => {
    const p = await page(speaks);
    await p.drank(250, "water");
    expect(p.asked()).toEqual([["+250 ml water", true]]);
    expect(p.added.map((e) => e.textContent)).toEqual(shown);
  });

  // [news, how it arrives, the words]
  it.each<[string, (p: Awaited<ReturnType<typeof page>>) => Promise<void>, string]>([
    ["the goal crossed", (p) => p.drank(500, "tea", true), "+500 ml tea. Goal reached! You're glowing."],
    ["an undo", (p) => p.push(snapshot({ entries: [], entryCount: 0, intakeMl: 0 })), "Removed +200 ml tea"],
    ["a reminder's change", (p) => p.push(snapshot({ snoozeUntil: 1741090000, quiet: "snoozed" })), "Reminders line"],
  ])("%s is shared news in the page's words", async (_, change, words) => {
    const p = await page(true, snapshot({ entries: [{ at: 1741082400, ml: 200, kind: "tea" }], entryCount: 1, intakeMl: 200 }));
    await change(p);
    expect(p.asked()).toEqual([[words, true]]);
    expect(p.region.textContent).toBe(words);
  });

  it("the same drink twice in a row is two new elements, so it is said twice", async () => {
    const p = await page(true);
    await p.drank(250, "water");
    const first = p.region.firstElementChild;
    await p.drank(250, "water");
    expect(p.asked()).toEqual([["+250 ml water", true], ["+250 ml water", true]]);
    expect(p.added.map((e) => e.textContent)).toEqual(["+250 ml water", "+250 ml water"]);
    expect(p.region.firstElementChild).not.toBe(first);
    expect(p.region.children).toHaveLength(1);
  });

  it("a line of the page's own is shown and said at once, whichever page speaks for the program", async () => {
    const p = await page(false);
    for (const text of ["300 ml", "300 ml"]) {
      act(() => announce(text));
      await p.settle();
    }
    expect(p.asked()).toEqual([["300 ml", false], ["300 ml", false]]);
    expect(p.added.map((e) => e.textContent)).toEqual(["300 ml", "300 ml"]);
  });
});
