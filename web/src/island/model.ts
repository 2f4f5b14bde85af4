// What the island shows and when it changes state. The core owns the window
// and hit-tests the rectangle of the state the page announced, so every change
// of state is ordered against `setIslandMode`: a larger state is announced
// before it is drawn, a smaller one only after the bar has shrunk.
import { NamedTimers } from "../shared/namedTimers";
import type { Bridge } from "../shared/bridge";
import { playDrankSounds, playOn, soundPoke, soundRemind } from "../shared/sounds";
import { nextSeed } from "../shared/texts";
import type { CarryPayload, DrankPayload, DrinkKind, IslandMode, PeekPayload, StateSnapshot } from "../shared/types";

export const TIMING = {
  reminderClose: 8000,
  toastClose: 2300,
  goalToastClose: 4200,
  newsClose: 16000,
  leaveClose: 450,
  hoverOpen: 0,
  nearLinger: 350,
  pulse: 3600,
  dragPx: 6,
  /** The collapse spring (346 ms) plus 40 ms. */
  shrinkDelay: 386,
  doneFlash: 1000,
  faceFlash: 1100,
  /** How long the outgoing state's content stays on top while it fades out. */
  crossFade: 160,
} as const;

export const ISLAND_MODES: readonly IslandMode[] = ["collapsed", "peek", "expanded"];
const RANK: Record<IslandMode, number> = { collapsed: 0, peek: 1, expanded: 2 };

export interface Toast {
  ml: number;
  kind: DrinkKind;
  goal: boolean;
}

/** What the outgoing state showed, kept while its content fades out. */
export interface Leaving {
  mode: IslandMode;
  toast: Toast | null;
  news: boolean;
  id: number;
}

type TimerName = "shrink" | "hover" | "peek" | "near" | "pulse" | "done" | "face" | "leaving";

export class IslandModel {
  mode: IslandMode = "collapsed";
  /** The state last asked for; null after the core refused one, so any next ask goes through. */
  private target: IslandMode | null = "collapsed";
  /** Whether the last change of the shown state made it larger (its spring differs). */
  growing = false;
  leaving: Leaving | null = null;
  level = 1;
  seed = 0;
  toast: Toast | null = null;
  kind: DrinkKind = "water";
  override: number | null = null;
  preview = false;
  asking = false;
  hotkey = false;
  news = false;
  near = false;
  hovered = false;
  demoHold = false;
  carry: CarryPayload | null = null;
  look = { x: 0, y: 0 };
  pulse = false;
  done = false;
  poked = false;
  snap: StateSnapshot | undefined;

  private readonly timers = new NamedTimers<TimerName>(() => this.changed());
  private pressAt: { x: number; y: number } | null = null;
  private leavingId = 0;

  constructor(
    private readonly bridge: Bridge,
    private readonly changed: () => void,
    private readonly random: () => number = Math.random,
  ) {}

  dispose(): void {
    this.timers.dispose();
  }

  /** The amount the panel logs: the stepper's choice, else the quick amount. */
  get amount(): number {
    return this.override ?? this.snap?.settings.quickMl ?? 250;
  }

  private show(mode: IslandMode): void {
    if (mode === this.mode) return;
    this.leaving = { mode: this.mode, toast: this.toast, news: this.news, id: ++this.leavingId };
    this.growing = RANK[mode] > RANK[this.mode];
    this.mode = mode;
    this.timers.later("leaving", TIMING.crossFade, () => (this.leaving = null));
    this.changed();
  }

  private refused(mode: IslandMode): void {
    // The core never took this state, so it must not count as asked for:
    // otherwise every later ask for it would be ignored and the island stuck.
    if (this.target === mode) this.target = null;
  }

  go(target: IslandMode): void {
    if (target === this.target) return;
    const from = this.target ?? this.mode;
    this.target = target;
    this.timers.clear("shrink");
    const grows = target === "expanded" || (target === "peek" && from === "collapsed");
    if (grows) {
      this.bridge.setIslandMode(target).then(
        () => {
          if (!this.timers.disposed && this.target === target) this.show(target);
        },
        () => this.refused(target),
      );
      return;
    }
    this.show(target);
    this.timers.later("shrink", TIMING.shrinkDelay, () => {
      if (this.target !== target) return;
      this.bridge.setIslandMode(target).catch(() => this.refused(target));
    });
  }

  /** Auto-close after ms unless the pointer is on the island. */
  private arm(ms: number, pulse = false): void {
    this.timers.later("peek", ms, () => {
      if (!this.hovered) this.close(pulse);
    });
  }

  close(pulse = false): void {
    this.timers.clear("peek");
    this.go("collapsed");
    this.look = { x: 0, y: 0 };
    this.override = null;
    this.preview = false;
    this.toast = null;
    this.asking = false;
    this.hotkey = false;
    this.news = false;
    if (pulse) {
      this.pulse = true;
      this.timers.later("pulse", TIMING.pulse, () => (this.pulse = false));
    }
    this.changed();
  }

  setSnapshot(snap: StateSnapshot): void {
    const before = this.snap?.newsAt;
    this.snap = snap;
    if (snap.newsAt === "island" && before !== "island") {
      this.toast = null;
      this.news = true;
      this.go("expanded");
      this.bridge.newsSeen().catch(() => undefined);
      this.arm(TIMING.newsClose);
    }
    this.changed();
  }

  onHover(hovered: boolean): void {
    if (this.demoHold || hovered === this.hovered) return;
    this.hovered = hovered;
    this.timers.clear("hover");
    if (hovered) {
      this.timers.clear("peek");
      this.timers.later("hover", TIMING.hoverOpen, () => {
        this.toast = null;
        this.go("expanded");
      });
    } else {
      this.timers.later("hover", TIMING.leaveClose, () => this.close());
    }
    this.changed();
  }

  onPeek(p: PeekPayload): void {
    if (this.mode === "expanded") return;
    this.toast = null;
    this.level = p.level;
    this.seed = nextSeed(this.seed, this.random);
    this.kind = "water";
    this.asking = true;
    this.go("expanded");
    playOn("island", this.snap, soundRemind);
    this.arm(TIMING.reminderClose, true);
    this.changed();
  }

  onDrank(d: DrankPayload): void {
    playDrankSounds("island", this.snap, d);
    this.asking = false;
    this.hotkey = false;
    const open = this.mode === "expanded" || this.target === "expanded";
    if (!open && !this.demoHold) {
      this.toast = { ml: d.ml, kind: d.kind ?? "water", goal: d.crossedGoal === true };
      this.go("peek");
      this.arm(d.crossedGoal ? TIMING.goalToastClose : TIMING.toastClose);
    }
    this.changed();
  }

  onHotkey(): void {
    const open = this.mode === "expanded";
    this.arm(open ? TIMING.toastClose : TIMING.reminderClose);
    if (open) {
      this.log();
    } else {
      this.toast = null;
      this.hotkey = true;
      this.go("expanded");
    }
    this.changed();
  }

  onNear(near: boolean): void {
    this.timers.clear("near");
    if (near) this.near = true;
    else this.timers.later("near", TIMING.nearLinger, () => (this.near = false));
    this.changed();
  }

  onCarry(p: CarryPayload | null): void {
    if (p) {
      this.carry = p;
      this.changed();
      return;
    }
    this.carry = null;
    this.hovered = false;
    this.close();
  }

  onDemo(text: string): void {
    if (!(ISLAND_MODES as readonly string[]).includes(text)) return;
    this.demoHold = true;
    this.go(text as IslandMode);
    this.changed();
  }

  /** The "Cheers!" button and the second press of the shortcut. */
  log(): void {
    this.bridge.logDrink(this.amount, this.kind, "island").catch(() => undefined);
    this.done = true;
    this.timers.later("done", TIMING.doneFlash, () => (this.done = false));
    this.preview = false;
    this.changed();
  }

  /** "Later" on a reminder. */
  postpone(): void {
    this.bridge.snooze(30).catch(() => undefined);
    this.close();
  }

  undo(): Promise<void> {
    return this.bridge.undoLast().catch(() => undefined);
  }

  resume(): Promise<void> {
    return this.bridge.resume().catch(() => undefined);
  }

  snoozeHour(): Promise<void> {
    return this.bridge.snooze(60).catch(() => undefined);
  }

  openDashboard(): Promise<void> {
    return this.bridge.openDashboard().catch(() => undefined);
  }

  poke(): void {
    this.poked = true;
    this.timers.later("face", TIMING.faceFlash, () => (this.poked = false));
    playOn("island", this.snap, soundPoke);
    this.changed();
  }

  setKind(kind: DrinkKind): void {
    this.kind = kind;
    this.changed();
  }

  setAmount(ml: number): void {
    this.override = ml;
    this.changed();
  }

  setPreview(on: boolean): void {
    if (on === this.preview) return;
    this.preview = on;
    this.changed();
  }

  setLook(x: number, y: number): void {
    const c = (v: number) => Math.min(1, Math.max(-1, Number.isFinite(v) ? v : 0));
    this.look = { x: c(x), y: c(y) };
    this.changed();
  }

  /** A press on the island outside any control: remembered for a possible drag. */
  press(screenX: number, screenY: number): void {
    this.pressAt = { x: screenX, y: screenY };
  }

  /** A pointer move anywhere; far enough from the press it hands the island to the core. */
  move(screenX: number, screenY: number, buttons: number): void {
    const at = this.pressAt;
    if (!at) return;
    if (buttons === 0) {
      this.pressAt = null;
      return;
    }
    if (Math.hypot(screenX - at.x, screenY - at.y) > TIMING.dragPx) {
      this.pressAt = null;
      this.bridge.islandCarry().catch(() => undefined);
    }
  }
}
