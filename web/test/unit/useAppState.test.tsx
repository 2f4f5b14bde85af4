import { act, render, screen } from "@testing-library/preact";
import { describe, expect, it } from "vitest";
import { createBridge, type Bridge } from "../../src/shared/bridge";
import type { StateSnapshot } from "../../src/shared/types";
import { useAppState } from "../../src/shared/useAppState";
import { deferred, FakeTransport } from "./fakeTransport";
import { snapshot } from "./fixtures";

function Probe({ bridge }: { bridge: Bridge }) {
  const s = useAppState(bridge);
  return <p data-testid="v">{s ? String(s.intakeMl) : "empty"}</p>;
}

function setup() {
  const t = new FakeTransport();
  const fetch = deferred<StateSnapshot>();
  t.answer = (c) => (c.cmd === "get_state" ? fetch.promise : Promise.resolve(null));
  const view = render(<Probe bridge={createBridge(t)} />);
  const shown = () => screen.getByTestId("v").textContent;
  return { t, fetch, view, shown };
}

describe("useAppState", () => {
  it("subscribes before it fetches, and shows the fetched snapshot when nothing was pushed", async () => {
    const { t, fetch, shown } = setup();
    expect(t.calls.map((c) => c.cmd)).toEqual(["get_state"]);
    expect(t.live("pluvo:state")).toBe(1);
    expect(shown()).toBe("empty");
    await act(async () => fetch.resolve(snapshot({ intakeMl: 100 })));
    expect(shown()).toBe("100");
  });

  it("keeps a snapshot pushed while the first fetch is in flight", async () => {
    const { t, fetch, shown } = setup();
    act(() => t.emit("pluvo:state", snapshot({ intakeMl: 250 })));
    expect(shown()).toBe("250");
    await act(async () => fetch.resolve(snapshot({ intakeMl: 100 })));
    expect(shown()).toBe("250");
  });

  it("takes later pushes after the fetch", async () => {
    const { t, fetch, shown } = setup();
    await act(async () => fetch.resolve(snapshot({ intakeMl: 100 })));
    act(() => t.emit("pluvo:state", snapshot({ intakeMl: 400 })));
    expect(shown()).toBe("400");
  });

  it("waits for the first push when the fetch fails", async () => {
    const { t, fetch, shown } = setup();
    await act(async () => fetch.reject("no core"));
    expect(shown()).toBe("empty");
    act(() => t.emit("pluvo:state", snapshot({ intakeMl: 7 })));
    expect(shown()).toBe("7");
  });

  it("ignores a late fetch and unsubscribes once unmounted", async () => {
    const { t, fetch, view } = setup();
    view.unmount();
    await act(async () => fetch.resolve(snapshot({ intakeMl: 100 })));
    expect(t.live("pluvo:state")).toBe(0);
  });
});
