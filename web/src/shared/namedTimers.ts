/**
 * One-shot timers by name, for a page's state model: starting a name again replaces its
 * pending timer, `afterEach` runs after every callback (the model re-renders there), and once
 * disposed nothing fires any more.
 */
export class NamedTimers<Name extends string> {
  private readonly pending = new Map<Name, ReturnType<typeof setTimeout>>();
  private stopped = false;

  constructor(private readonly afterEach: () => void) {}

  get disposed(): boolean {
    return this.stopped;
  }

  later(name: Name, ms: number, fn: () => void): void {
    this.clear(name);
    this.pending.set(
      name,
      setTimeout(() => {
        this.pending.delete(name);
        if (this.stopped) return;
        fn();
        this.afterEach();
      }, ms),
    );
  }

  clear(name: Name): void {
    const t = this.pending.get(name);
    if (t !== undefined) clearTimeout(t);
    this.pending.delete(name);
  }

  dispose(): void {
    this.stopped = true;
    for (const t of this.pending.values()) clearTimeout(t);
    this.pending.clear();
  }
}
