import NEWS_NOTES from "./news.json";
import type { DrinkKind } from "./types";

export interface DrinkRow {
  kind: DrinkKind;
  label: string;
}

/** The kinds every picker offers, in order; "other" is never offered. */
export const DRINK_KINDS: readonly DrinkRow[] = [
  { kind: "water", label: "Water" },
  { kind: "tea", label: "Tea" },
  { kind: "coffee", label: "Coffee" },
  { kind: "juice", label: "Juice" },
  { kind: "milk", label: "Milk" },
  { kind: "sparkling", label: "Sparkling" },
];

export function drinkLabel(kind: string | null | undefined): string {
  if (kind == null) return "Water";
  return DRINK_KINDS.find((row) => row.kind === kind)?.label ?? "Drink";
}

export interface UnlockProgress {
  bestStreak: number;
  goalDays: number;
}

export interface UnlockRule {
  text: string;
  test: (p: UnlockProgress) => boolean;
}

export interface Skin {
  id: string;
  name: string;
  top: string;
  bottom: string;
  back: string;
  straw: string;
  unlock?: UnlockRule;
}

export const SKINS: readonly Skin[] = [
  { id: "classic", name: "Water", top: "#7FD8FF", bottom: "#2D86EE", back: "#A8E6FF", straw: "#FF6E8C" },
  { id: "berry", name: "Berry", top: "#FFA6C9", bottom: "#E2477D", back: "#FFC9DD", straw: "#39C98B" },
  { id: "matcha", name: "Matcha", top: "#C7EE8F", bottom: "#4FAE4A", back: "#DDF5B8", straw: "#F5B13D" },
  { id: "lemon", name: "Lemonade", top: "#FFF29A", bottom: "#F2B230", back: "#FFF6C2", straw: "#3FA8FF" },
  {
    id: "grape",
    name: "Grape",
    top: "#D8B8FF",
    bottom: "#7B4FF0",
    back: "#E7D6FF",
    straw: "#FFD45C",
    unlock: { text: "Reach a 3-day streak", test: (p) => p.bestStreak >= 3 },
  },
  {
    id: "cola",
    name: "Cola",
    top: "#C98A5A",
    bottom: "#5E2E15",
    back: "#E0B48E",
    straw: "#FF4D5E",
    unlock: { text: "Hit your goal on 5 days", test: (p) => p.goalDays >= 5 },
  },
];

/** The skin with that id; any other text (stored ids are not trusted) gives the first. */
export function skinById(id: string | null | undefined): Skin {
  return SKINS.find((s) => s.id === id) ?? SKINS[0]!;
}

export type HatId = "none" | "beanie" | "cap" | "bow" | "headphones" | "party" | "crown";

export interface Hat {
  id: HatId;
  name: string;
  unlock?: UnlockRule;
}

export const HATS: readonly Hat[] = [
  { id: "none", name: "No hat" },
  { id: "beanie", name: "Beanie" },
  { id: "cap", name: "Cap" },
  { id: "bow", name: "Bow" },
  { id: "headphones", name: "Headphones" },
  { id: "party", name: "Party hat", unlock: { text: "Hit your goal once", test: (p) => p.goalDays >= 1 } },
  { id: "crown", name: "Crown", unlock: { text: "Reach a 7-day streak", test: (p) => p.bestStreak >= 7 } },
];

/** The hat with that id; an unknown id draws as no hat. */
export function hatById(id: string | null | undefined): Hat {
  return HATS.find((h) => h.id === id) ?? HATS[0]!;
}

export function isUnlocked(item: { unlock?: UnlockRule }, progress: UnlockProgress): boolean {
  return !item.unlock || item.unlock.test(progress);
}

export interface NewsNote {
  version: string;
  /** The release's day (YYYY-MM-DD), for the package's release history; the pages show none. */
  date?: string;
  title: string;
  items: readonly string[];
}

/**
 * Release notes, newest first. The one list of them: the core reads its versions from the
 * same file when it is built, to decide whether there is news to show.
 */
export const NEWS: readonly NewsNote[] = NEWS_NOTES;

export const newsFooter = (n: NewsNote): string => `Pluvo ${n.version}`;

/**
 * A note's items as the platform (the snapshot's layout.platform) shows them. A few items were
 * written for Windows and say so; the features they name work on every desktop, so elsewhere
 * they read without the "(Windows)" that would make them sound missing.
 */
export const newsItems = (n: NewsNote, platform: string): readonly string[] =>
  platform === "windows" ? n.items : n.items.map((item) => item.replace(/ \(Windows\)$/, ""));
