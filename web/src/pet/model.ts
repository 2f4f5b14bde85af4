// What the pet page shows: the pose the pet thread reports, the cards, the
// lean-outs at the screen edge and the user's hand on the pet. The core moves
// the pet and its window; the page tells it about cards and presses.
import { NamedTimers } from "../shared/namedTimers";
import type { Bridge } from "../shared/bridge";
import { playDrankSounds, playOn, soundLand, soundPet, soundPoke, soundRemind, soundTick } from "../shared/sounds";
import { nextSeed } from "../shared/texts";
import type {
  DockPayload,
  DrankPayload,
  DrinkKind,
  EdgePayload,
  HandlePayload,
  Mood,
  PeekPayload,
  PetCarryPayload,
  PosePayload,
  Side,
  StateSnapshot,
} from "../shared/types";
import { Petting } from "./petting";

export const PET_TIMING = {
  walkFrame: 125,
  hoverOpen: 380,
  menuClose: 500,
  bubbleClose: 2500,
  bubbleAutoClose: 14000,
  bubbleWait: 7000,
  leanOut: 15000,
  hello: 6000,
  leanOutLeave: 3500,
  cardExit: 170,
  sideout: 340,
  pillPeek: 700,
  faceFlash: 1300,
  clickPx: 5,
} as const;

/** Cards show only while the window's content is at least this large. */
export const CARD_MIN = { w: 260, h: 230 } as const;

export type Card = "menu" | "bubble" | "side";
export type SideMode = "remind" | "hello" | "quick" | "news";

const BUSY = new Set(["drag", "fall", "bounce", "hop", "dock"]);
const PEEK_ACTS = new Set(["tucked", "side", "sideout", "handle"]);

export const isBusy = (act: string): boolean => BUSY.has(act);
export const isPeekAct = (act: string): boolean => PEEK_ACTS.has(act);

type TimerName = "close" | "side" | "bubble" | "pending" | "hover" | "sideout" | "pill" | "face";

export class PetModel {
  act = "stand";
  dir = -1;
  px = 0;
  /** The card asked for; `shown` stays set while a closing card animates out. */
  card: Card | null = null;
  shown: Card | null = null;
  leaving = false;
  peek = { level: 1, seed: 0 };
  hearts = 0;
  face: Mood | null = null;
  hoverPet = false;
  hoverCard = false;
  demoHold = false;
  bubblePending = false;
  edge: { side: Side | null; dock: boolean } = { side: null, dock: false };
  carried = false;
  /** The last carry point; none before the first carry. */
  carryAt: { x: number; y: number; near: number } | null = null;
  dock: { edge: Side; along: number } = { edge: "right", along: 0 };
  targetEdge: Side = "right";
  handleAt = { x: 0, y: 0, along: 0 };
  sideMode: SideMode = "remind";
  thanks: { ml: number; kind: DrinkKind } | null = null;
  viaShortcut = false;
  pillHover = false;
  /** Counts landings of the dragged pill, so each one squashes it once. */
  landings = 0;
  pickerKind: DrinkKind = "water";
  pickerMl = 250;
  snap: StateSnapshot | undefined;

  private readonly timers = new NamedTimers<TimerName>(() => this.changed());
  private loggedInLeanOut = false;
  private petting = new Petting();
  private press: { x: number; y: number; moved: number } | null = null;
  private pillPress: { x: number; y: number; moved: number } | null = null;
  private lastPetX: number | null = null;

  constructor(
    private readonly bridge: Bridge,
    private readonly changed: () => void,
    private readonly random: () => number = Math.random,
  ) {}

  dispose(): void {
    this.timers.dispose();
  }

  private send(p: Promise<unknown>): void {
    p.catch(() => undefined);
  }

  private get hovered(): boolean {
    return this.hoverPet || this.hoverCard;
  }

  private flashFace(mood: Mood): void {
    this.face = mood;
    this.timers.later("face", PET_TIMING.faceFlash, () => (this.face = null));
  }

  setSnapshot(snap: StateSnapshot): void {
    const before = this.snap;
    this.snap = snap;
    if (!before) {
      this.dock = { edge: snap.settings.petSide, along: 0 };
      this.targetEdge = snap.settings.petSide;
      this.pickerMl = snap.settings.quickMl;
    }
    if (snap.newsAt === "side" && before?.newsAt !== "side") {
      this.sidePeek("news");
      this.send(this.bridge.newsSeen());
    }
    this.changed();
  }

  /** Kind of today's last drink and the quick amount. */
  private resetPicker(): void {
    const entries = this.snap?.entries ?? [];
    this.pickerKind = entries.length ? (entries[entries.length - 1]!.kind ?? "water") : "water";
    this.pickerMl = this.snap?.settings.quickMl ?? 250;
  }

  setCard(target: Card | null): void {
    if (target === this.card) return;
    const before = this.card;
    this.card = target;
    this.timers.clear("close");
    if (target) {
      if (!before) this.resetPicker();
      this.send(this.bridge.petOpen(true));
      this.leaving = false;
      this.shown = target;
    } else {
      this.leaving = true;
      this.timers.later("close", PET_TIMING.cardExit, () => {
        this.leaving = false;
        if (this.card) return;
        this.shown = null;
        this.send(this.bridge.petOpen(false));
      });
    }
    this.changed();
  }

  hoverChange(who: "pet" | "card", on: boolean): void {
    if (who === "pet") this.hoverPet = on;
    else this.hoverCard = on;
    if (this.demoHold) return;
    if (this.card === "side") {
      if (this.hovered) this.timers.clear("side");
      else if (!this.thanks) {
        this.timers.later("side", PET_TIMING.leanOutLeave, () => {
          if (!this.hovered) this.send(this.bridge.petRetreat());
        });
      }
      return;
    }
    this.timers.clear("hover");
    if (this.hovered && !this.card) {
      // A pet at the screen edge has no menu: only the desktop pet opens one.
      if (isBusy(this.act) || isPeekAct(this.act)) return;
      this.timers.later("hover", PET_TIMING.hoverOpen, () => {
        if (!isBusy(this.act) && !isPeekAct(this.act) && !this.card) this.setCard("menu");
      });
    } else if (!this.hovered && this.card) {
      this.timers.later("hover", this.card === "bubble" ? PET_TIMING.bubbleClose : PET_TIMING.menuClose, () => this.setCard(null));
    }
  }

  /**
   * The element under the pointer is gone: a view changed under a resting
   * pointer (the carried pet docked, the lean-out tucked away), and a removed
   * element hears no leave. It no longer counts as hovered; no timer changes.
   */
  hoverGone(who: "pet" | "card"): void {
    if (who === "pet") this.hoverPet = false;
    else this.hoverCard = false;
  }

  sidePeek(mode: SideMode, viaShortcut = false): void {
    this.timers.clear("side");
    this.setCard("side");
    this.thanks = null;
    this.loggedInLeanOut = false;
    this.sideMode = mode;
    this.viaShortcut = viaShortcut;
    this.resetPicker();
    playOn("pet", this.snap, soundRemind);
    this.timers.later("side", mode === "hello" ? PET_TIMING.hello : PET_TIMING.leanOut, () => {
      if (!this.hovered) this.send(this.bridge.petRetreat());
    });
    this.changed();
  }

  showBubble(): void {
    this.bubblePending = false;
    this.timers.clear("pending");
    this.setCard("bubble");
    playOn("pet", this.snap, soundRemind);
    this.timers.later("bubble", PET_TIMING.bubbleAutoClose, () => {
      if (this.card === "bubble" && !this.hovered) this.setCard(null);
    });
    this.changed();
  }

  onPose(p: PosePayload): void {
    const before = this.act;
    const act = p.act === "offer" ? "stand" : String(p.act);
    this.act = act;
    this.dir = p.dir ? (p.dir > 0 ? 1 : -1) : -1;
    this.px = Number.isFinite(p.px) ? p.px : 0;
    if (isBusy(act)) this.timers.clear("hover");
    if (act === "sideout" && this.card === "side") {
      this.timers.later("sideout", PET_TIMING.sideout, () => {
        if (this.card === "side") this.setCard(null);
      });
    }
    if (act === "tucked" || act === "handle") {
      this.pillHover = false;
      if (this.card === "side") this.setCard(null);
    }
    if (p.act === "offer" && this.bubblePending) this.showBubble();
    if (act === "drag" && this.card) this.setCard(null);
    if (before === "handle" && act === "tucked") {
      this.landings++;
      playOn("pet", this.snap, soundLand);
    }
    this.changed();
  }

  onPeek(p: PeekPayload): void {
    this.peek = { level: p.level, seed: nextSeed(this.peek.seed, this.random) };
    if (p.side) {
      this.sidePeek(p.hello ? "hello" : "remind");
    } else if (p.bubble) {
      this.bubblePending = true;
      this.timers.later("pending", PET_TIMING.bubbleWait, () => {
        if (this.bubblePending) this.showBubble();
      });
    } else {
      this.flashFace("happy");
    }
    this.changed();
  }

  onHotkey(): void {
    const leaning = this.card === "side" && (this.sideMode === "remind" || this.sideMode === "quick");
    if (leaning && !this.thanks && !this.loggedInLeanOut) this.log();
    else this.sidePeek("quick", true);
  }

  onDrank(d: DrankPayload): void {
    if (this.card === "bubble") this.setCard(null);
    if (this.card === "side") {
      this.thanks = { ml: d.ml, kind: d.kind ?? "water" };
      this.timers.clear("side");
      this.send(this.bridge.petRetreat());
    }
    playDrankSounds("pet", this.snap, d);
    this.changed();
  }

  onDock(p: DockPayload): void {
    this.dock = { edge: p.edge, along: p.along };
    this.changed();
  }

  onHandle(p: HandlePayload): void {
    this.handleAt = { x: p.x, y: p.y, along: p.along };
    if (p.edge !== this.targetEdge) {
      playOn("pet", this.snap, soundTick);
      this.targetEdge = p.edge;
    }
    this.changed();
  }

  onEdge(p: EdgePayload): void {
    const side = p.side ?? null;
    const dock = p.dock === true;
    if (side === this.edge.side && dock === this.edge.dock) return;
    this.edge = { side, dock };
    this.changed();
  }

  onPetCarry(p: PetCarryPayload | null): void {
    if (p) {
      this.carryAt = { x: p.x, y: p.y, near: p.near };
      this.carried = true;
    } else {
      this.carried = false;
    }
    this.changed();
  }

  onDemo(): void {
    this.demoHold = true;
    this.setCard("menu");
  }

  /** Logs the picker's drink from whichever card shows it. */
  log(): void {
    if (this.card === "side") this.loggedInLeanOut = true;
    this.send(this.bridge.logDrink(this.pickerMl, this.pickerKind, "pet"));
    this.changed();
  }

  setPickerKind(kind: DrinkKind): void {
    this.pickerKind = kind;
    this.changed();
  }

  setPickerMl(ml: number): void {
    this.pickerMl = ml;
    this.changed();
  }

  /** "Later" on a reminder bubble or lean-out. */
  postpone(): void {
    this.send(this.bridge.snooze(30));
    if (this.card === "side") this.dismiss();
    else this.setCard(null);
  }

  /** Ends a lean-out: the core slides the pet back. */
  dismiss(): void {
    this.timers.clear("side");
    this.send(this.bridge.petRetreat());
  }

  /** "Back on the desktop" from the hello lean-out. */
  backOnDesktop(): void {
    this.timers.clear("side");
    this.setCard(null);
    if (this.snap) this.send(this.bridge.updateSettings({ ...this.snap.settings, showPet: true }));
  }

  tuckIn(): void {
    if (this.snap) this.send(this.bridge.updateSettings({ ...this.snap.settings, showPet: false, petPeek: true }));
  }

  openDashboard(): void {
    this.send(this.bridge.openDashboard());
  }

  // The user's hand on the walking pet.

  pressPet(screenX: number, screenY: number): void {
    this.press = { x: screenX, y: screenY, moved: 0 };
    this.timers.clear("hover");
    this.send(this.bridge.petGrab());
  }

  /**
   * A move over the pet: petting, and how far a held press has travelled. The hand's own moves
   * count, on the screen: the window moves too (a carried pet's goes with the pointer, a step
   * behind), and the pointer's to and fro inside it is no rubbing.
   */
  movePet(screenX: number, screenY: number): void {
    const p = this.press;
    if (p) p.moved = Math.max(p.moved, Math.hypot(screenX - p.x, screenY - p.y));
    const dx = this.lastPetX === null ? 0 : screenX - this.lastPetX;
    this.lastPetX = screenX;
    if (this.petting.move(dx, Date.now())) {
      this.hearts++;
      this.flashFace("happy");
      playOn("pet", this.snap, soundPet);
      this.changed();
    }
  }

  leavePet(): void {
    this.lastPetX = null;
  }

  clickPet(screenX: number, screenY: number): void {
    const p = this.press;
    this.press = null;
    if (!p) return;
    const moved = Math.max(p.moved, Math.hypot(screenX - p.x, screenY - p.y));
    if (moved > PET_TIMING.clickPx) return;
    this.flashFace("poked");
    playOn("pet", this.snap, soundPoke);
    this.changed();
  }

  // The tucked pill.

  setPillHover(on: boolean): void {
    if (on === this.pillHover) return;
    this.pillHover = on;
    this.changed();
  }

  pressPill(screenX: number, screenY: number): void {
    this.pillPress = { x: screenX, y: screenY, moved: 0 };
    this.send(this.bridge.petGrab());
  }

  movePill(screenX: number, screenY: number): void {
    const p = this.pillPress;
    if (p) p.moved = Math.max(p.moved, Math.hypot(screenX - p.x, screenY - p.y));
  }

  clickPill(screenX: number, screenY: number): void {
    const p = this.pillPress;
    this.pillPress = null;
    // A press that travelled was a drag of the pill, not a click on it.
    if (p && Math.max(p.moved, Math.hypot(screenX - p.x, screenY - p.y)) > PET_TIMING.clickPx) return;
    this.pillHover = false;
    this.sidePeek("quick");
    this.send(this.bridge.petPeek());
    this.timers.later("pill", PET_TIMING.pillPeek, () => {
      if (this.act === "tucked" && this.card === "side") this.setCard(null);
    });
  }
}
