import { useEffect, useMemo, useState } from "preact/hooks";
import type { Bridge } from "./bridge";
import type { StateSnapshot } from "./types";
import { useAppState } from "./useAppState";

/** What a companion page's model offers the page around it. */
export interface CompanionModel {
  snap: StateSnapshot | undefined;
  setSnapshot(snap: StateSnapshot): void;
  dispose(): void;
}

/**
 * The set-up both companion pages share: the core's snapshot, one model made for the bridge
 * that renders the page again whenever it changes, the model's listeners held while the page
 * is mounted (`listen` returns what removes each), and every snapshot handed to the model.
 * `create` and `listen` are read once per bridge.
 */
export function useCompanionPage<M extends CompanionModel>(
  bridge: Bridge,
  create: (bridge: Bridge, changed: () => void) => M,
  listen: (model: M, bridge: Bridge) => Array<() => void>,
): { snap: StateSnapshot | undefined; model: M } {
  const snap = useAppState(bridge);
  const [, setTick] = useState(0);
  const model = useMemo(() => create(bridge, () => setTick((n) => n + 1)), [bridge]);

  useEffect(() => {
    const offs = listen(model, bridge);
    return () => {
      offs.forEach((off) => off());
      model.dispose();
    };
  }, [bridge, model]);

  useEffect(() => {
    if (snap) model.setSnapshot(snap);
  }, [snap, model]);

  return { snap, model };
}
