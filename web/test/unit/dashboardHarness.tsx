import { act, fireEvent, render } from "@testing-library/preact";
import { createBridge } from "../../src/shared/bridge";
import type { DaySummary, StateSnapshot } from "../../src/shared/types";
import { Dashboard } from "../../src/dashboard/Dashboard";
import { FakeTransport } from "./fakeTransport";

export interface Opened {
  t: FakeTransport;
  container: Element;
  /** Pushes a snapshot as the core does and lets the page render it. */
  push: (snap: StateSnapshot) => Promise<void>;
  /** The settings records sent so far. */
  sent: () => Record<string, unknown>[];
  flush: () => Promise<void>;
}

/**
 * Renders the dashboard at an address with a fake core that answers with snap (and rows for
 * history); the dashboard, as the window with the keyboard, is the page that speaks.
 */
export async function openDashboard(snap: StateSnapshot, address = "", rows: DaySummary[] = []): Promise<Opened> {
  const [path, hash] = address.split("#");
  window.history.replaceState(null, "", `/${path ?? ""}${hash !== undefined ? `#${hash}` : ""}`);
  const t = new FakeTransport();
  t.answer = (c) =>
    Promise.resolve(c.cmd === "get_state" ? snap : c.cmd === "get_history" ? rows : c.cmd === "announce" ? true : null);
  const { container } = render(<Dashboard bridge={createBridge(t)} />);
  const flush = () => act(async () => {});
  await flush();
  return {
    t,
    container,
    flush,
    push: async (s) => {
      await act(() => t.emit("pluvo:state", s));
      await flush();
    },
    sent: () => t.calls.filter((c) => c.cmd === "update_settings").map((c) => c.args.settings as Record<string, unknown>),
  };
}

/** n consecutive history rows ending at date, all with the given goal and no intake. */
export function rowsEnding(date: string, n: number, goalMl = 2000): DaySummary[] {
  const [y, m, d] = date.split("-").map(Number) as [number, number, number];
  return Array.from({ length: n }, (_, i) => {
    const at = new Date(Date.UTC(y, m - 1, d - (n - 1 - i)));
    return { date: at.toISOString().slice(0, 10), intakeMl: 0, goalMl, workDay: true };
  });
}

/** Types into a time field as a keyboard does: focus, each key (a text: its characters), then leave unless told not to. */
export function typeTime(field: HTMLElement, keys: string | readonly string[], { leave = true } = {}): void {
  if (document.activeElement !== field) act(() => field.focus());
  for (const key of typeof keys === "string" ? [...keys] : keys) act(() => void fireEvent.keyDown(field, { key }));
  if (leave) act(() => void fireEvent.blur(field));
}
