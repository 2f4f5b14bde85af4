// The one place that knows how a page reaches the core. In the program the web
// view offers a script message handler named "pluvo" that answers with a
// promise, and the core delivers events by calling `window.__pluvoEvent`.
// Tests hand the Bridge a Transport of their own instead.

export type Unlisten = () => void;

export interface Transport {
  /** Runs one core command; resolves to its JSON answer, rejects with the error text. */
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /**
   * Starts delivering an event to handler. Delivery begins at once; the promise
   * confirms the registration and carries the release function.
   */
  listen(event: string, handler: (payload: unknown) => void, ownWindowOnly: boolean): Promise<Unlisten>;
  /** Closes the calling window. */
  closeWindow(): Promise<void>;
}

interface MessageHandler {
  postMessage(message: unknown): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { pluvo?: MessageHandler } };
    __pluvoEvent?: (name: string, payloadJson: string) => void;
  }
}

export const DRAG_REGION_ATTRIBUTE = "data-pluvo-drag-region";

/** The text a rejected call carries, whatever shape the rejection took. */
export function errorText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  if (reason && typeof reason === "object" && "message" in reason) {
    return String((reason as { message: unknown }).message);
  }
  return String(reason);
}

function handler(): MessageHandler {
  const h = window.webkit?.messageHandlers?.pluvo;
  if (!h) throw new Error("no connection to the core");
  return h;
}

async function post(message: unknown): Promise<unknown> {
  try {
    return await handler().postMessage(message);
  } catch (reason) {
    // Rejections reach callers as plain text, like the core's own error texts.
    throw errorText(reason);
  }
}

/**
 * Events land in one table per page. Every event the core sends is addressed to
 * this page already, so own-window and any-window listens are the same here.
 */
const listeners = new Map<string, Set<(payload: unknown) => void>>();

function dispatch(name: string, payloadJson: string): void {
  const set = listeners.get(name);
  if (!set || set.size === 0) return;
  let payload: unknown;
  try {
    payload = JSON.parse(payloadJson);
  } catch {
    return; // a malformed payload is dropped rather than thrown back into the core
  }
  for (const fn of [...set]) {
    try {
      fn(payload);
    } catch (e) {
      // One failing handler must not starve the others of the event.
      queueMicrotask(() => {
        throw e;
      });
    }
  }
}

function onDragRegionMouseDown(e: MouseEvent): void {
  if (e.button !== 0) return;
  const target = e.target;
  if (!(target instanceof Element) || !target.hasAttribute(DRAG_REGION_ATTRIBUTE)) return;
  e.preventDefault();
  post({ shell: "start_drag" }).catch(() => undefined);
}

let installed: Transport | undefined;

/** The program's transport; installs the event entry point and the drag listener once. */
export function webkitTransport(): Transport {
  if (installed) return installed;
  window.__pluvoEvent = dispatch;
  document.addEventListener("mousedown", onDragRegionMouseDown);
  installed = {
    async invoke(cmd, args) {
      const answer = await post({ cmd, args });
      if (answer === undefined) return null;
      // No command answers a bare text, so a text here is the answer still in
      // its JSON form; read it rather than hand the page a string.
      if (typeof answer === "string") {
        try {
          return JSON.parse(answer) as unknown;
        } catch {
          return answer;
        }
      }
      return answer;
    },
    listen(event, fn) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      // A fresh wrapper per listen, so the same handler listened twice is released twice.
      const entry = (payload: unknown) => fn(payload);
      set.add(entry);
      return Promise.resolve(() => {
        listeners.get(event)?.delete(entry);
      });
    },
    async closeWindow() {
      await post({ shell: "close_window" });
    },
  };
  return installed;
}
