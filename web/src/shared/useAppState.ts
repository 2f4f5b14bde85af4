import { useEffect, useState } from "preact/hooks";
import type { Bridge } from "./bridge";
import type { StateSnapshot } from "./types";

/**
 * The page's copy of the core's snapshot. Pushes are the truth: a snapshot
 * pushed while the first fetch is in flight is newer than the fetch's answer,
 * so the answer is used only when nothing was pushed before it arrived.
 */
export function useAppState(bridge: Bridge): StateSnapshot | undefined {
  const [state, setState] = useState<StateSnapshot | undefined>(undefined);
  useEffect(() => {
    let mounted = true;
    let pushed = false;
    const unsubscribe = bridge.onState((snapshot) => {
      pushed = true;
      setState(snapshot);
    });
    bridge.getState().then(
      (snapshot) => {
        if (mounted && !pushed) setState(snapshot);
      },
      () => undefined, // stay empty until the first push
    );
    return () => {
      mounted = false;
      unsubscribe();
    };
  }, [bridge]);
  return state;
}
