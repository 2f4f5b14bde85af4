import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "./bridge";
import { formatAmount } from "./format";
import { drinkLabel } from "./tables";
import type { StateSnapshot } from "./types";

/** A drink as the pages write it: "+250 ml tea". */
export const drinkText = (ml: number, kind: string | null | undefined, unit: "ml" | "oz"): string =>
  `+${formatAmount(ml, unit)} ${drinkLabel(kind).toLowerCase()}`;

/** What holds or quiets the reminders: a change of it is a change a listener should hear of. */
const reminderKey = (s: StateSnapshot) => `${s.paused} ${s.snoozeUntil} ${s.meetingUntil} ${s.quiet}`;

/** The mounted Announcer of this page: says a line of this page's own. */
let ownLine: ((text: string) => void) | null = null;

/**
 * Says `text` to screen readers from this page, for what its user just did here (the new value
 * of a stepper, say): shown in the page's live region and said by the core, whichever page
 * speaks for the program. Nothing while the page's Announcer is not mounted.
 */
export function announce(text: string): void {
  ownLine?.(text);
}

/** The same line handed to the core alone, for a control that shows it in a region of its own. */
let coreLine: ((text: string) => void) | null = null;

/** Says `text` through the core only: the caller's own live region holds it for the page. */
export function announceThroughCore(text: string): void {
  coreLine?.(text);
}

export interface AnnouncerProps {
  bridge: Bridge;
  snap: StateSnapshot;
  /** The page's own line about the reminders, read out when they are held, quieted or resumed. */
  reminders: (snap: StateSnapshot) => string;
}

/**
 * The page's one polite live region: a screen reader hears a logged drink, an undone drink and a
 * change of the reminders, in the words the page shows them with. Every page hears of these; the
 * core lets one page say them, so one drink is said once for the whole program. Each line is a
 * new element of the region (a web view tells a reader of an added element, not of changed
 * text), so the same words twice in a row are said twice.
 */
export function Announcer({ bridge, snap, reminders }: AnnouncerProps): JSX.Element {
  const [line, setLine] = useState<{ text: string; n: number } | null>(null);
  const count = useRef(0);
  const latest = useRef({ snap, reminders });
  latest.current = { snap, reminders };

  useEffect(() => {
    let live = true;
    const show = (text: string) => {
      if (live) setLine({ text, n: ++count.current });
    };
    const shared = (text: string) =>
      bridge.announce(text, true).then(
        (said) => said && show(text),
        () => undefined,
      );
    coreLine = (text) => {
      bridge.announce(text, false).catch(() => undefined);
    };
    ownLine = (text) => {
      show(text);
      coreLine?.(text);
    };
    // Straight from the events, not from a render: a hidden page may not render for a while.
    let before = latest.current.snap;
    const offs = [
      bridge.onDrank((d) => {
        const drink = drinkText(d.ml, d.kind, latest.current.snap.settings.unit);
        void shared(d.crossedGoal ? `${drink}. Goal reached! You're glowing.` : drink);
      }),
      bridge.onState((next) => {
        const was = before;
        before = next;
        const undone = was.entries.at(-1);
        if (was.date === next.date && next.entryCount === was.entryCount - 1 && undone) {
          void shared(`Removed ${drinkText(undone.ml, undone.kind, next.settings.unit)}`);
        } else if (reminderKey(was) !== reminderKey(next)) {
          void shared(latest.current.reminders(next));
        }
      }),
    ];
    return () => {
      live = false;
      ownLine = null;
      coreLine = null;
      offs.forEach((off) => off());
    };
  }, [bridge]);

  return (
    <div class="sr-only" role="status" aria-live="polite">
      {line && <p key={line.n}>{line.text}</p>}
    </div>
  );
}
