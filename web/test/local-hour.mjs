// The page tests run at a local hour they choose, the same on every machine whatever its clock
// and zone say: a zone a whole number of hours from UTC puts the clock at that hour. Node, Chromium
// and WebKitGTK all read TZ. The minutes and the date are the machine's (a day either side).
// Midday is awake and inside the default active hours, far from 04:00's new business day and
// 22:00's sleepy mood.
export const TEST_HOUR = 13;

/** The zone whose clock shows `hour` o'clock at `now` (Etc/GMT's sign is the other way round). */
export function zoneAtHour(hour, now = new Date()) {
  let ahead = (((hour - now.getUTCHours()) % 24) + 24) % 24;
  if (ahead > 14) ahead -= 24; // zones run from UTC-12 to UTC+14
  return ahead > 0 ? `Etc/GMT-${ahead}` : `Etc/GMT+${-ahead}`;
}

/** The zone every page test runs in. */
export const TEST_ZONE = zoneAtHour(TEST_HOUR);
