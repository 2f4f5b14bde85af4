import { act, render, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { createBridge } from "../../src/shared/bridge";
import { Dashboard } from "../../src/dashboard/Dashboard";
import { Island } from "../../src/island/Island";
import { Pet } from "../../src/pet/Pet";
import { FakeTransport } from "./fakeTransport";
import { snapshot } from "./fixtures";

const HOSTILE = '<img src=x onerror="window.__owned=1"><b>Bo</b>';

describe("stored texts", () => {
  it.each([
    ["dashboard", Dashboard],
    ["island", Island],
    ["pet", Pet],
  ] as const)("the %s page shows them as text, never as markup", async (_name, Page) => {
    const t = new FakeTransport();
    const snap = snapshot({}, { petName: HOSTILE, shortcut: `Control+${HOSTILE}`, skin: HOSTILE, hat: "</svg><script>x()</script>" });
    t.answer = (c) => Promise.resolve(c.cmd === "get_state" ? snap : null);
    // The dashboard shows the shortcut on its Goal & drinks tab.
    window.location.hash = Page === Dashboard ? "#settings/drinks" : "";
    const { container } = render(<Page bridge={createBridge(t)} />);
    await act(async () => {});
    // The companions show the name in their open panel and menu card.
    if (Page === Island) t.emit("pluvo:hover", true);
    if (Page === Pet) t.emit("pluvo:demo", "open");
    await act(() => new Promise((r) => setTimeout(r, 0)));
    await act(async () => {});
    expect(container.querySelector("img, b, script")).toBeNull();
    expect(container.querySelector(".mascot")).not.toBeNull();
    expect(screen.getAllByText(HOSTILE).length).toBeGreaterThan(0);
    if (Page === Dashboard) expect(screen.getByText(HOSTILE, { selector: "kbd" })).toBeTruthy();
    expect((window as { __owned?: number }).__owned).toBeUndefined();
    window.location.hash = "";
  });
});
