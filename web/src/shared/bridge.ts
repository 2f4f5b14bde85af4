import { errorText, type Transport, type Unlisten } from "./transport";
import type {
  CarryPayload,
  DaySummary,
  DockPayload,
  DrankPayload,
  DrinkKind,
  EdgePayload,
  Entry,
  HandlePayload,
  IslandMode,
  PeekPayload,
  PetCarryPayload,
  PosePayload,
  Settings,
  StateSnapshot,
} from "./types";

export type Unsubscribe = () => void;
type Handler<T> = (payload: T) => void;

export interface Bridge {
  getState(): Promise<StateSnapshot>;
  getHistory(days: number): Promise<DaySummary[]>;
  /** Today's latest count entries (all when there are fewer), oldest first. */
  getEntries(count: number): Promise<Entry[]>;
  logDrink(ml: number, kind?: DrinkKind | null, source?: string | null): Promise<void>;
  undoLast(): Promise<void>;
  snooze(minutes: number): Promise<void>;
  meeting(minutes: number): Promise<void>;
  pauseToday(): Promise<void>;
  resume(): Promise<void>;
  updateSettings(settings: Settings): Promise<void>;
  /** null when stored, else the core's error as text; never rejects. */
  setShortcut(keys: string): Promise<string | null>;
  setIslandMode(mode: IslandMode): Promise<void>;
  islandCarry(): Promise<void>;
  newsSeen(): Promise<void>;
  petGrab(): Promise<void>;
  petOpen(open: boolean): Promise<void>;
  petCall(): Promise<void>;
  petRetreat(): Promise<void>;
  petPeek(): Promise<void>;
  petSync(): Promise<void>;
  testReminder(): Promise<void>;
  openDashboard(): Promise<void>;
  closeDashboard(): Promise<void>;
  quit(): Promise<void>;
  /**
   * Says `text` to a screen reader. `shared` news reaches every page (a drink, an undo) and the
   * core says it only for the one page that speaks for the program; a page's own news is always
   * said. Resolves to whether it was said: the page then shows it in its live region too.
   */
  announce(text: string, shared: boolean): Promise<boolean>;

  subscribe<T>(event: string, handler: Handler<T>, ownWindowOnly: boolean): Unsubscribe;
  onState(handler: Handler<StateSnapshot>): Unsubscribe;
  onDrank(handler: Handler<DrankPayload>): Unsubscribe;
  onPeek(handler: Handler<PeekPayload>): Unsubscribe;
  onHover(handler: Handler<boolean>): Unsubscribe;
  onNear(handler: Handler<boolean>): Unsubscribe;
  onCarry(handler: Handler<CarryPayload | null>): Unsubscribe;
  onDemo(handler: Handler<string>): Unsubscribe;
  onHotkey(handler: () => void): Unsubscribe;
  onPose(handler: Handler<PosePayload>): Unsubscribe;
  onDock(handler: Handler<DockPayload>): Unsubscribe;
  onHandle(handler: Handler<HandlePayload>): Unsubscribe;
  onEdge(handler: Handler<EdgePayload>): Unsubscribe;
  onPetCarry(handler: Handler<PetCarryPayload | null>): Unsubscribe;
}

export function createBridge(transport: Transport): Bridge {
  const call = <T>(cmd: string, args: Record<string, unknown> = {}) =>
    transport.invoke(cmd, args) as Promise<T>;
  const done = (cmd: string, args?: Record<string, unknown>) =>
    call<unknown>(cmd, args).then(() => undefined);

  function subscribe<T>(event: string, handler: Handler<T>, ownWindowOnly: boolean): Unsubscribe {
    let active = true;
    let release: Unlisten | undefined;
    transport
      .listen(event, (payload) => {
        if (active) handler(payload as T);
      }, ownWindowOnly)
      .then(
        (unlisten) => {
          // An unsubscribe that came before the confirmation still releases it.
          if (active) release = unlisten;
          else unlisten();
        },
        () => undefined,
      );
    return () => {
      if (!active) return;
      active = false;
      release?.();
      release = undefined;
    };
  }

  return {
    getState: () => call<StateSnapshot>("get_state"),
    getHistory: (days) => call<DaySummary[]>("get_history", { days }),
    getEntries: (count) => call<Entry[]>("get_entries", { count }),
    logDrink: (ml, kind, source) =>
      done("log_drink", { ml, kind: kind ?? "water", source: source ?? "dashboard" }),
    undoLast: () => done("undo_last"),
    snooze: (minutes) => done("snooze", { minutes }),
    meeting: (minutes) => done("meeting", { minutes }),
    pauseToday: () => done("pause_today"),
    resume: () => done("resume"),
    updateSettings: (settings) => done("update_settings", { settings }),
    setShortcut: (keys) =>
      call<unknown>("set_shortcut", { keys }).then(
        () => null,
        (reason: unknown) => errorText(reason),
      ),
    setIslandMode: (mode) => done("island_mode", { mode }),
    islandCarry: () => done("island_carry"),
    newsSeen: () => done("news_seen"),
    petGrab: () => done("pet_grab"),
    petOpen: (open) => done("pet_open", { open }),
    petCall: () => done("pet_call"),
    petRetreat: () => done("pet_retreat"),
    petPeek: () => done("pet_peek"),
    petSync: () => done("pet_sync"),
    testReminder: () => done("test_reminder"),
    openDashboard: () => done("open_dashboard"),
    closeDashboard: () => transport.closeWindow(),
    quit: () => done("quit_app"),
    announce: (text, shared) => call<unknown>("announce", { text, shared }).then((said) => said === true),

    subscribe,
    onState: (h) => subscribe("pluvo:state", h, false),
    onDrank: (h) => subscribe("pluvo:drank", h, false),
    onPeek: (h) => subscribe("pluvo:peek", h, true),
    onHover: (h) => subscribe("pluvo:hover", h, true),
    onNear: (h) => subscribe("pluvo:near", h, true),
    onCarry: (h) => subscribe("pluvo:carry", h, true),
    onDemo: (h) => subscribe("pluvo:demo", h, true),
    onHotkey: (h) => subscribe("pluvo:hotkey", () => h(), true),
    onPose: (h) => subscribe("pluvo:pose", h, true),
    onDock: (h) => subscribe("pluvo:dock", h, true),
    onHandle: (h) => subscribe("pluvo:handle", h, true),
    onEdge: (h) => subscribe("pluvo:edge", h, true),
    onPetCarry: (h) => subscribe("pluvo:pet-carry", h, true),
  };
}
