import type { IslandLayout, Settings, StateSnapshot } from "../../src/shared/types";
import layouts from "../fixtures/island-layouts.json";
import base from "../fixtures/snapshot.json";

const BASE = base as StateSnapshot;

/** The core's island sizes for each side, as the island's tests lay it out. */
export const islandLayouts = layouts as { top: IslandLayout; left: IslandLayout };

export function settings(patch: Partial<Settings> = {}): Settings {
  return { ...structuredClone(BASE.settings), ...patch };
}

export function snapshot(patch: Partial<StateSnapshot> = {}, settingsPatch: Partial<Settings> = {}): StateSnapshot {
  return { ...structuredClone(BASE), settings: settings(settingsPatch), ...patch };
}
