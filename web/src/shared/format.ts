import type { Settings, Unit } from "./types";

/** US fluid ounces per millilitre. */
export const OZ_PER_ML = 0.033814;

/** Current unix time in seconds, with its fraction. */
export const nowSeconds = (): number => Date.now() / 1000;

// Math.round rounds halves upward, which is the rounding every amount uses.
const round = Math.round;

export function formatAmount(ml: number, unit: Unit, withUnit = true): string {
  let text: string;
  let suffix: string;
  if (unit === "oz") {
    const v = ml * OZ_PER_ML;
    text = String(v >= 10 ? round(v) : round(v * 10) / 10);
    suffix = " oz";
  } else if (ml >= 1000) {
    // The litre test comes before rounding: 999.6 ml stays in millilitres.
    text = String(round(ml / 100) / 10);
    suffix = " L";
  } else {
    text = String(round(ml));
    suffix = " ml";
  }
  return withUnit ? text + suffix : text;
}

/** The unit printed beside a number formatted without its unit. */
export function unitOf(ml: number, unit: Unit): string {
  if (unit === "oz") return "oz";
  return ml >= 1000 ? "L" : "ml";
}

/** Amounts on glass buttons and the stepper: never litres. */
export function formatStepAmount(ml: number, unit: Unit): string {
  return unit === "oz" ? `${round(ml * OZ_PER_ML)} oz` : `${ml} ml`;
}

export function ozToMl(oz: number): number {
  return round(oz / OZ_PER_ML);
}

const mod = (a: number, n: number) => ((a % n) + n) % n;
const two = (n: number) => String(n).padStart(2, "0");

/** Minutes of the day as "HH:MM", the value of a time input. */
export function formatClock(minutes: number): string {
  const m = Math.floor(minutes);
  return `${two(mod(Math.floor(m / 60), 24))}:${two(mod(m, 60))}`;
}

const timeFormat = () => new Intl.DateTimeFormat(undefined, { hour: "numeric", minute: "2-digit" });

export function formatTime(unixSeconds: number): string {
  return timeFormat().format(new Date(unixSeconds * 1000));
}

export function formatMinuteOfDay(minutes: number, today: Date = new Date()): string {
  const d = new Date(today.getTime());
  d.setHours(Math.floor(minutes / 60), mod(minutes, 60), 0, 0);
  return timeFormat().format(d);
}

export function formatUntil(t: number, now: number = nowSeconds()): string {
  const n = round((t - now) / 60);
  if (n <= 1) return "any moment now";
  if (n < 60) return `in ${n} min`;
  const h = Math.floor(n / 60);
  const m = n % 60;
  return m === 0 ? `in ${h} h` : `in ${h} h ${m} min`;
}

const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"];

/** When reminders come back, for a page shown outside the active hours. */
export function backAtText(
  settings: Pick<Settings, "workDays" | "workStartMin">,
  now: Date = new Date(),
): string {
  // workDays starts on Monday; getDay() starts on Sunday.
  const active = (weekday: number) => settings.workDays[(weekday + 6) % 7] === true;
  const start = formatMinuteOfDay(settings.workStartMin, now);
  const today = now.getDay();
  const minute = now.getHours() * 60 + now.getMinutes();
  if (active(today) && minute < settings.workStartMin) return `Back at ${start}`;
  for (let ahead = 1; ahead <= 7; ahead++) {
    const day = (today + ahead) % 7;
    if (!active(day)) continue;
    return ahead === 1 ? `Back tomorrow at ${start}` : `Back ${WEEKDAYS[day]} at ${start}`;
  }
  return "Reminders are off every day";
}
