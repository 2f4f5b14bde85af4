// History's goal line against the bar of the same amount, read from a
// screenshot: shared by the Chromium and WebKitGTK suites.
import { execFileSync } from "node:child_process";

/** Fourteen days: one far above the goal (so the scale tops out well above it) and one exactly at it. */
export function goalRows(date, goalMl = 2000) {
  const [y, m, d] = date.split("-").map(Number);
  return Array.from({ length: 14 }, (_, i) => ({
    date: new Date(Date.UTC(y, m - 1, d - 13 + i)).toISOString().slice(0, 10),
    intakeMl: i === 5 ? 2 * goalMl : i === 9 ? goalMl : 900,
    goalMl,
    workDay: true,
  }));
}
/** Index among the bars of the day that drank exactly its goal. */
export const AT_GOAL = 9;

/** Runs in the page: the plot's box and the at-goal bar's middle, in screenshot pixels. */
export function plotBoxes(atGoal) {
  const k = window.devicePixelRatio;
  const px = (v) => Math.round(v * k);
  const plot = document.querySelector(".bars-plot").getBoundingClientRect();
  const bar = document.querySelectorAll(".bar-col")[atGoal].getBoundingClientRect();
  return { x: px(plot.left), y: px(plot.top), width: px(plot.width), height: px(plot.height), barX: px(bar.left + bar.width / 2) };
}

/**
 * The goal line's row (the row with the most of its warm dashes) and the
 * at-goal bar's top row (its first blue pixel from above), in screenshot pixels.
 */
export function goalAndBarRows(pngPath, box) {
  const [w, h] = execFileSync("identify", ["-format", "%w %h", pngPath]).toString().split(" ").map(Number);
  const rgb = execFileSync("convert", [pngPath, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
  const at = (x, y) => [rgb[(y * w + x) * 3], rgb[(y * w + x) * 3 + 1], rgb[(y * w + x) * 3 + 2]];
  let line = { row: -1, count: 0 };
  let barTop = -1;
  for (let y = box.y; y < Math.min(h, box.y + box.height + 2); y++) {
    let count = 0;
    for (let x = box.x; x < box.x + box.width; x++) {
      const [r, g, b] = at(x, y);
      if (r > 90 && r - b > 40 && g > b) count++;
    }
    if (count > line.count) line = { row: y, count };
    const [r, , b] = at(box.barX, y);
    if (barTop < 0 && b > 150 && b - r > 60) barTop = y;
  }
  return { line: line.row, lineLength: line.count, barTop };
}
