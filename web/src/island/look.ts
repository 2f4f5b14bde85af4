// Colours and light of the island: the selected drink's colour while the panel
// is open, otherwise the mood's.
import type { DrinkKind, StateSnapshot } from "../shared/types";

export interface KindColour {
  colour: string;
  ink: string;
}

export const KIND_COLOURS: Record<DrinkKind, KindColour> = {
  // White on these two would read below 4.5:1; a dark ink keeps "Cheers!" legible.
  water: { colour: "#2f95f5", ink: "#04233f" },
  tea: { colour: "#e8a33c", ink: "#2b1a04" },
  coffee: { colour: "#a8714b", ink: "#1a0d03" },
  juice: { colour: "#ff9636", ink: "#2e1500" },
  milk: { colour: "#a9bbd3", ink: "#0f2236" },
  sparkling: { colour: "#4fcbe2", ink: "#04283a" },
  other: { colour: "#a9b4c4", ink: "#13263d" },
};

export const kindColour = (kind: DrinkKind): KindColour => KIND_COLOURS[kind] ?? KIND_COLOURS.other;

export const RING_THIRSTY = "#ff8a6b";
export const RING_WATER = "#3fa8ff";

type Rgb = readonly [number, number, number];

const hexRgb = (hex: string): Rgb => {
  const n = parseInt(hex.slice(1), 16);
  return [(n >> 16) & 255, (n >> 8) & 255, n & 255];
};

export interface Glow {
  main: Rgb;
  tint1: Rgb;
  tint2: Rgb;
}

/** The panel's light: the drink's colour while expanded, else coral, gold or water blue. */
export function glowOf(snap: Pick<StateSnapshot, "mood" | "progress">, expanded: boolean, kind: DrinkKind): Glow {
  const thirsty = snap.mood === "thirsty";
  const main: Rgb = expanded
    ? hexRgb(kindColour(kind).colour)
    : thirsty
      ? [255, 138, 107]
      : snap.progress >= 1
        ? [255, 206, 84]
        : [63, 168, 255];
  return thirsty
    ? { main, tint1: [255, 196, 150], tint2: [255, 107, 154] }
    : { main, tint1: [150, 222, 255], tint2: [138, 125, 255] };
}

export const rgb = (c: Rgb): string => c.join(", ");
