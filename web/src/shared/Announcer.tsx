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

export interface AnnouncerProps {
  bridge: Bridge;
  snap: StateSnapshot;
  /** The page's own line about the reminders, read out when they are held, quieted or resumed. */
  reminders: (snap: StateSnapshot) => string;
}

/**
 * The page's one polite live region: a screen reader hears a logged drink, an undone drink and a
 * change of the reminders, in the words the page shows them with. The same words twice in a row
 * differ by a trailing space, so the second is heard too.
 */
export function Announcer({ bridge, snap, reminders }: AnnouncerProps): JSX.Element {
  const [said, setSaid] = useState({ text: "", n: 0 });
  const say = (text: string) => setSaid((s) => ({ text, n: s.n + 1 }));
  const latest = useRef(snap);
  latest.current = snap;
  const before = useRef(snap);

  useEffect(
    () =>
      bridge.onDrank((d) => {
        const drink = drinkText(d.ml, d.kind, latest.current.settings.unit);
        say(d.crossedGoal ? `${drink}. Goal reached! You're glowing.` : drink);
      }),
    [bridge],
  );

  useEffect(() => {
    const was = before.current;
    before.current = snap;
    if (was === snap) return;
    const undone = was.entries.at(-1);
    if (was.date === snap.date && snap.entryCount === was.entryCount - 1 && undone) {
      say(`Removed ${drinkText(undone.ml, undone.kind, snap.settings.unit)}`);
    } else if (reminderKey(was) !== reminderKey(snap)) {
      say(reminders(snap));
    }
  }, [snap]);

  return (
    <div class="sr-only" role="status" aria-live="polite">
      {said.text + (said.n % 2 ? "" : "\u00a0")}
    </div>
  );
}
