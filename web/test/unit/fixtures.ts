import type { Settings, StateSnapshot } from "../../src/shared/types";
import base from "../fixtures/snapshot.json";

const BASE = base as StateSnapshot;

export function settings(patch: Partial<Settings> = {}): Settings {
  return { ...structuredClone(BASE.settings), ...patch };
}

export function snapshot(patch: Partial<StateSnapshot> = {}, settingsPatch: Partial<Settings> = {}): StateSnapshot {
  return { ...structuredClone(BASE), settings: settings(settingsPatch), ...patch };
}
