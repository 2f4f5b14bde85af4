import type { StateSnapshot } from "../../shared/types";

/** Paused, snoozed or in a meeting: reminders wait for the user. */
export const isHeld = (snap: StateSnapshot): boolean =>
  snap.paused || snap.snoozeUntil != null || snap.meetingUntil != null;
