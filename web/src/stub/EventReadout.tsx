import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import type { Bridge, Unsubscribe } from "../shared/bridge";

export type ReadoutEvent =
  | "peek"
  | "hover"
  | "near"
  | "carry"
  | "demo"
  | "hotkey"
  | "pose"
  | "dock"
  | "handle"
  | "edge"
  | "pet-carry";

const SUBSCRIBE: Record<ReadoutEvent, (b: Bridge, h: (p: unknown) => void) => Unsubscribe> = {
  peek: (b, h) => b.onPeek(h),
  hover: (b, h) => b.onHover(h),
  near: (b, h) => b.onNear(h),
  carry: (b, h) => b.onCarry(h),
  demo: (b, h) => b.onDemo(h),
  hotkey: (b, h) => b.onHotkey(() => h(undefined)),
  pose: (b, h) => b.onPose(h),
  dock: (b, h) => b.onDock(h),
  handle: (b, h) => b.onHandle(h),
  edge: (b, h) => b.onEdge(h),
  "pet-carry": (b, h) => b.onPetCarry(h),
};

const show = (payload: unknown) => (payload === undefined ? "(none)" : JSON.stringify(payload));

/** The last payload of each event this page listens to, as text. */
export function EventReadout({ bridge, events }: { bridge: Bridge; events: readonly ReadoutEvent[] }): JSX.Element {
  const [last, setLast] = useState<Partial<Record<ReadoutEvent, { text: string; count: number }>>>({});
  useEffect(() => {
    const offs = events.map((name) =>
      SUBSCRIBE[name](bridge, (payload) =>
        setLast((prev) => ({ ...prev, [name]: { text: show(payload), count: (prev[name]?.count ?? 0) + 1 } })),
      ),
    );
    return () => offs.forEach((off) => off());
  }, [bridge, events]);
  return (
    <dl class="readout" data-testid="events">
      {events.map((name) => (
        <div key={name} data-event={name}>
          <dt>{name}</dt>
          <dd data-count={last[name]?.count ?? 0}>{last[name]?.text ?? "–"}</dd>
        </div>
      ))}
    </dl>
  );
}
