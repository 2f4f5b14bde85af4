import type { Transport, Unlisten } from "../../src/shared/transport";

export interface Deferred<T> {
  promise: Promise<T>;
  resolve: (v: T) => void;
  reject: (e: unknown) => void;
}

export function deferred<T>(): Deferred<T> {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

interface Listener {
  event: string;
  handler: (payload: unknown) => void;
  own: boolean;
  released: boolean;
}

/**
 * A transport the test drives. Commands answer through `answer` (default: null
 * at once); `holdListens` keeps registrations unconfirmed until `confirmListens`.
 */
export class FakeTransport implements Transport {
  calls: Call[] = [];
  listeners: Listener[] = [];
  closed = 0;
  answer: (call: Call) => Promise<unknown> = () => Promise.resolve(null);
  holdListens = false;
  private pending: (() => void)[] = [];

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const call = { cmd, args };
    this.calls.push(call);
    return this.answer(call);
  }

  listen(event: string, handler: (payload: unknown) => void, own: boolean): Promise<Unlisten> {
    const l: Listener = { event, handler, own, released: false };
    this.listeners.push(l);
    const unlisten = () => {
      l.released = true;
    };
    if (!this.holdListens) return Promise.resolve(unlisten);
    return new Promise((resolve) => this.pending.push(() => resolve(unlisten)));
  }

  confirmListens(): void {
    const p = this.pending;
    this.pending = [];
    p.forEach((f) => f());
  }

  closeWindow(): Promise<void> {
    this.closed++;
    return Promise.resolve();
  }

  emit(event: string, payload: unknown): void {
    for (const l of this.listeners) if (l.event === event && !l.released) l.handler(payload);
  }

  live(event: string): number {
    return this.listeners.filter((l) => l.event === event && !l.released).length;
  }
}
