// Where the dashboard opens: the window may be opened with a query
// (?page=history&part=general&step=home) or a fragment (#settings/general).

export type PageId = "today" | "history" | "buddy" | "settings";
export type SettingsPart = "reminders" | "drinks" | "general";

export const PAGE_IDS: readonly PageId[] = ["today", "history", "buddy", "settings"];
export const SETTINGS_PARTS: readonly SettingsPart[] = ["reminders", "drinks", "general"];
export const STEPS = ["meet", "goal", "day", "home", "keys"] as const;
export type StepId = (typeof STEPS)[number];

export interface Address {
  page: PageId;
  part: SettingsPart;
  /** The welcome flow's step named by the query, if any. */
  step: StepId | undefined;
}

const isOneOf = <T extends string>(list: readonly T[], v: string | null | undefined): v is T =>
  v != null && (list as readonly string[]).includes(v);

/** The query beats the fragment; an unknown page is Today, an unknown part is Reminders. */
export function parseAddress(search: string, hash: string): Address {
  const query = new URLSearchParams(search);
  const segments = hash.replace(/^#\/?/, "").split("/");
  const rawPage = query.get("page") ?? segments[0] ?? "";
  const rawPart = query.get("part") ?? segments[1] ?? "";
  const rawStep = query.get("step");
  const step = isOneOf(STEPS, rawStep) ? rawStep : undefined;
  if (rawPage === "reminders") return { page: "settings", part: "reminders", step };
  return {
    page: isOneOf(PAGE_IDS, rawPage) ? rawPage : "today",
    part: isOneOf(SETTINGS_PARTS, rawPart) ? rawPart : "reminders",
    step,
  };
}

export const currentAddress = (): Address => parseAddress(window.location.search, window.location.hash);
