import type { DaySummary } from "../shared/types";

export interface HistoryStats {
  drinkingDays: number;
  averageMl: number;
  totalMl: number;
  /** Share of the drinking days that reached their full goal, 0..1. */
  hitRate: number;
}

/** Figures over the last 30 rows. */
export function historyStats(rows: readonly DaySummary[]): HistoryStats {
  const last = rows.slice(-30);
  const drinking = last.filter((r) => r.intakeMl > 0);
  const totalMl = last.reduce((n, r) => n + r.intakeMl, 0);
  const drinkingMl = drinking.reduce((n, r) => n + r.intakeMl, 0);
  const hits = drinking.filter((r) => r.intakeMl >= Math.max(1, r.goalMl)).length;
  return {
    drinkingDays: drinking.length,
    averageMl: drinking.length ? drinkingMl / drinking.length : 0,
    totalMl,
    hitRate: drinking.length ? hits / drinking.length : 0,
  };
}

export interface Bar {
  row: DaySummary;
  /** Height in percent of the chart. */
  height: number;
  /** Reached 75 % of that day's goal. */
  hit: boolean;
}

export interface Bars {
  bars: Bar[];
  /** The goal line's height in percent. */
  goalLine: number;
}

/** The last 14 rows as bars under a scale 18 % above the largest intake or goal shown. */
export function historyBars(rows: readonly DaySummary[]): Bars {
  const last = rows.slice(-14);
  const top = Math.max(1, 1.18 * Math.max(0, ...last.map((r) => Math.max(r.intakeMl, r.goalMl))));
  const bars = last.map((row) => ({
    row,
    height: row.intakeMl > 0 ? Math.max(2, (row.intakeMl / top) * 100) : 0,
    hit: row.intakeMl > 0 && row.intakeMl >= 0.75 * row.goalMl,
  }));
  const goal = last.at(-1)?.goalMl ?? 0;
  return { bars, goalLine: (goal / top) * 100 };
}

/** Heat level 0..4 of a day: none, below half, below 75 %, below the goal, at the goal. */
export function heatLevel(row: DaySummary): number {
  if (row.intakeMl <= 0) return 0;
  const share = row.intakeMl / Math.max(1, row.goalMl);
  if (share < 0.5) return 1;
  if (share < 0.75) return 2;
  if (share < 1) return 3;
  return 4;
}

/** A row's date as local noon, so no time-zone offset moves it to a neighbouring day. */
export function rowDate(date: string): Date {
  const [y, m, d] = date.split("-").map(Number);
  return new Date(y ?? 2000, (m ?? 1) - 1, d ?? 1, 12, 0, 0, 0);
}

/** Week columns, Monday first; the first column is padded so each date sits on its weekday. */
export function heatColumns(rows: readonly DaySummary[]): (DaySummary | null)[][] {
  if (rows.length === 0) return [];
  const pad = (rowDate(rows[0]!.date).getDay() + 6) % 7;
  const cells: (DaySummary | null)[] = [...Array<null>(pad).fill(null), ...rows];
  const columns: (DaySummary | null)[][] = [];
  for (let i = 0; i < cells.length; i += 7) columns.push(cells.slice(i, i + 7));
  return columns;
}
