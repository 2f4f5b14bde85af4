// Shapes of what the core sends and accepts. Field names and order follow the
// core's JSON so a snapshot can be used exactly as received.

export type Unit = "ml" | "oz";
export type Side = "left" | "right" | "top" | "bottom";
export type Nudge = "gentle" | "normal" | "persistent";
export type RemindMode = "smart" | "interval";
export type PetEnergy = "still" | "calm" | "playful";
export type DrinkKind = "water" | "tea" | "coffee" | "juice" | "milk" | "sparkling" | "other";
export type CoreMood = "idle" | "thirsty" | "drinking" | "happy" | "sleepy" | "celebrating";
/** `poked` never reaches the core: pages show it for a moment after a click. */
export type Mood = CoreMood | "poked";
export type Quiet =
  | "snoozed"
  | "meeting"
  | "paused"
  | "fullscreen"
  | "call"
  | "away"
  | "locked"
  | "offhours";
export type IslandMode = "collapsed" | "peek" | "expanded";

export interface Settings {
  goalMl: number;
  unit: Unit;
  workStartMin: number;
  workEndMin: number;
  workDays: boolean[];
  glasses: number[];
  nudge: Nudge;
  sounds: boolean;
  showIsland: boolean;
  islandSide: Side;
  seenVersion: string;
  pauseInCalls: boolean;
  pauseInFullscreen: boolean;
  hideFromCapture: boolean;
  launchAtLogin: boolean;
  onboarded: boolean;
  remindMode: RemindMode;
  intervalMin: number;
  showPet: boolean;
  petPeek: boolean;
  petSide: Side;
  petSpot: number;
  petHandle: boolean;
  quickMl: number;
  petEnergy: PetEnergy;
  petName: string;
  skin: string;
  hat: string;
  hotkey: boolean;
  shortcut: string;
}

export interface Entry {
  at: number;
  ml: number;
  kind: DrinkKind;
}

export interface DaySummary {
  date: string;
  intakeMl: number;
  goalMl: number;
  workDay: boolean;
}

export interface IslandSize {
  w: number;
  h: number;
}

export interface IslandLayout {
  platform: string;
  hasNotch: boolean;
  notchW: number;
  notchH: number;
  shoulder: number;
  gap: number;
  side: Side;
  collapsed: IslandSize;
  peek: IslandSize;
  expanded: IslandSize;
}

export interface StateSnapshot {
  date: string;
  intakeMl: number;
  goalMl: number;
  expectedMl: number;
  shortfallMl: number;
  progress: number;
  thirst: number;
  mood: CoreMood;
  quiet: Quiet | null;
  inWorkHours: boolean;
  peeks: number;
  snoozeUntil: number | null;
  meetingUntil: number | null;
  paused: boolean;
  lastSipAt: number | null;
  /** Today's latest entries (at most 50), oldest first; getEntries gives more. */
  entries: Entry[];
  /** How many entries today has in all. */
  entryCount: number;
  week: DaySummary[];
  streak: number;
  bestStreak: number;
  goalDays: number;
  nextReminderAt: number | null;
  settings: Settings;
  layout: IslandLayout;
  packaged: boolean;
  newsAt: "island" | "side" | "dashboard" | null;
}

export interface DrankPayload {
  ml: number;
  crossedGoal: boolean;
  kind: DrinkKind;
  source: string;
}

export interface PeekPayload {
  level: number;
  bubble: boolean;
  side: boolean;
  test: boolean;
  hello: boolean;
}

export interface CarryPayload {
  x: number;
  y: number;
  side: "top" | "left";
}

export interface PosePayload {
  act: string;
  dir: number;
  px: number;
}

export interface DockPayload {
  edge: Side;
  along: number;
}

export interface HandlePayload {
  x: number;
  y: number;
  edge: Side;
  along: number;
}

export interface EdgePayload {
  side: Side | null;
  near: number;
  dock: boolean;
}

export interface PetCarryPayload {
  x: number;
  y: number;
  near: number;
}
