import { beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import type { Transport } from "../../src/shared/transport";

let transport: Transport;
let post: Mock<(message: unknown) => Promise<unknown>>;

beforeEach(async () => {
  vi.resetModules();
  post = vi.fn((_message: unknown): Promise<unknown> => Promise.resolve(null));
  window.webkit = { messageHandlers: { pluvo: { postMessage: post } } };
  transport = (await import("../../src/shared/transport")).webkitTransport();
});

describe("webkit transport", () => {
  it("posts commands to the pluvo handler and answers with its reply", async () => {
    post.mockResolvedValueOnce({ intakeMl: 3 });
    expect(await transport.invoke("get_state", {})).toEqual({ intakeMl: 3 });
    expect(post).toHaveBeenCalledWith({ cmd: "get_state", args: {} });
    post.mockResolvedValueOnce(undefined);
    expect(await transport.invoke("undo_last", {})).toBeNull();
    post.mockResolvedValueOnce('{"intakeMl":4}');
    expect(await transport.invoke("get_state", {})).toEqual({ intakeMl: 4 });
  });

  it.each([
    ["a text", "taken: in use"],
    ["an Error", new Error("taken: in use")],
    ["an object with a message", { message: "taken: in use" }],
  ])("turns a rejection with %s into the error text", async (_kind, reason) => {
    post.mockRejectedValueOnce(reason);
    await expect(transport.invoke("set_shortcut", { keys: "x" })).rejects.toBe("taken: in use");
  });

  it("rejects without a handler instead of throwing", async () => {
    window.webkit = undefined;
    await expect(transport.invoke("get_state", {})).rejects.toBe("no connection to the core");
  });

  it("closes the window through the shell message", async () => {
    await transport.closeWindow();
    expect(post).toHaveBeenCalledWith({ shell: "close_window" });
  });

  it("delivers events the core sends as JSON text, and drops malformed ones", async () => {
    const got: unknown[] = [];
    const off = await transport.listen("pluvo:carry", (p) => got.push(p), true);
    const other = vi.fn();
    await transport.listen("pluvo:hover", other, true);
    window.__pluvoEvent!("pluvo:carry", '{"x":1,"y":2,"side":"top"}');
    window.__pluvoEvent!("pluvo:carry", "null");
    window.__pluvoEvent!("pluvo:carry", "{oops");
    off();
    window.__pluvoEvent!("pluvo:carry", "null");
    expect(got).toEqual([{ x: 1, y: 2, side: "top" }, null]);
    expect(other).not.toHaveBeenCalled();
  });

  it("delivers from the moment of the listen, before it is confirmed", () => {
    const got: unknown[] = [];
    void transport.listen("pluvo:state", (p) => got.push(p), false);
    window.__pluvoEvent!("pluvo:state", "1");
    expect(got).toEqual([1]);
  });

  it.each([
    ["a primary press on a drag region", true, 0, true],
    ["a secondary press on a drag region", true, 2, false],
    ["a primary press elsewhere", false, 0, false],
  ])("%s starts a window drag: %s", (_name, region, button, drags) => {
    const el = document.createElement("div");
    if (region) el.setAttribute("data-pluvo-drag-region", "");
    document.body.append(el);
    el.dispatchEvent(new MouseEvent("mousedown", { bubbles: true, button }));
    expect(post.mock.calls.some(([m]) => (m as { shell?: string }).shell === "start_drag")).toBe(drags);
    el.remove();
  });
});
