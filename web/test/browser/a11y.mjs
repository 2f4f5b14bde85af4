// The states the accessibility checks visit, the same in Chromium and
// WebKitGTK: every dashboard page and Settings tab, each welcome step, the
// news sheet, the kind menu, the island's states and the pet's cards. Each
// state is an address, a snapshot, a view size, and a script run in the page
// (self-contained: it is sent there as text) that brings the state about and
// resolves to the selector the state is ready on.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { FRESH_SNAPSHOT as fresh, snapshotWith, USED_SNAPSHOT as used } from "./harness.mjs";

export const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

const DASHBOARD = [1000, 680];
const ISLAND = [480, 182];
const PET = [300, 330];
const DOCKED = [372, 224];
const IDLE = { level: 1, bubble: false, side: false, test: false, hello: false };

const emit = (name, payload) => `window.__fakeCore.emit(${JSON.stringify(name)}, ${JSON.stringify(payload)});`;
const tucked = (edge) => emit("pluvo:dock", { edge, along: 120 }) + emit("pluvo:pose", { act: "tucked", dir: 1, px: 0 });
const leanOut = (before) => `${tucked("top")}${before}${emit("pluvo:pose", { act: "side", dir: 1, px: 0 })}`;
const edgePet = { showPet: false, petPeek: true, petSide: "top" };

/** When a page listens to the core's events, by its file: an expression, true once it does. */
export const LISTENING = {
  "index.html": 'document.querySelector(".shell, .flow, .intro") !== null',
  "island.html": 'document.querySelector(\'[data-testid="island"]\') !== null',
  "pet.html": 'window.__fakeCore.calls.some((c) => c.cmd === "pet_sync")',
};

/** Reminders held: paused for today, so the Today list dims its reminder row. */
const held = { ...used, paused: true, quiet: "paused", nextReminderAt: null };
const inOunces = (snap) => ({ ...snap, settings: { ...snap.settings, unit: "oz" } });
/** The states as the program has them: its own platform. */
const onLinux = (states) => states.map(([name, address, snap, ...rest]) => [name, address, { ...snap, layout: { ...snap.layout, platform: "linux" } }, ...rest]);

/** [name, address, snapshot, [width, height], script (a statement list), ready selector] */
export const A11Y_STATES = onLinux([
  ["today", "index.html", used, DASHBOARD, "", ".log-row"],
  ["today, reminders held", "index.html", held, DASHBOARD, "", ".list-row.dim"],
  ["today in ounces", "index.html", inOunces(used), DASHBOARD, "", ".log-row"],
  ["settings drinks in ounces", "index.html#settings/drinks", inOunces(used), DASHBOARD, "", ".recorder"],
  ["history", "index.html#history", used, DASHBOARD, "", ".heat-col"],
  ["buddy", "index.html#buddy", used, DASHBOARD, "", ".page"],
  ["settings reminders", "index.html#settings/reminders", used, DASHBOARD, "", '[aria-label="Until"]'],
  ["settings drinks", "index.html#settings/drinks", used, DASHBOARD, "", ".recorder"],
  ["settings general", "index.html#settings/general", used, DASHBOARD, "", ".page"],
  ["news sheet", "index.html", { ...used, newsAt: "dashboard" }, DASHBOARD, "", "dialog[open]"],
  ["kind menu", "index.html", used, DASHBOARD, 'document.querySelector(".kind-button").click();', '[role="menu"]'],
  ["welcome intro", "index.html", fresh, DASHBOARD, "", ".intro"],
  ...["meet", "goal", "day", "home", "keys"].map((step) => [`welcome ${step}`, `index.html?step=${step}`, fresh, DASHBOARD, "", ".flow-panel"]),
  ["welcome goal in ounces", "index.html?step=goal", inOunces(fresh), DASHBOARD, "", ".flow-panel"],
  ["island collapsed", "island.html", used, ISLAND, "", '[data-testid="island"]'],
  ["island toast", "island.html", used, ISLAND, emit("pluvo:drank", { ml: 250, crossedGoal: false, kind: "tea", source: "island" }), ".isl.mode-peek"],
  ["island reminder", "island.html", used, ISLAND, emit("pluvo:peek", IDLE), ".isl.mode-expanded"],
  ["pet menu", "pet.html", used, PET, emit("pluvo:demo", "open"), ".pet-card-menu"],
  ["pet bubble", "pet.html", used, PET, emit("pluvo:peek", { ...IDLE, bubble: true }) + emit("pluvo:pose", { act: "offer", dir: 1, px: 0 }), ".pet-card-bubble"],
  ["pet pill", "pet.html", snapshotWith({}, edgePet), DOCKED, tucked("top"), ".peek-pill"],
  ["pet hello", "pet.html", snapshotWith({}, edgePet), DOCKED, leanOut(emit("pluvo:peek", { ...IDLE, side: true, hello: true })), ".pet-card-side"],
  ["pet reminder", "pet.html", snapshotWith({ shortfallMl: 300 }, edgePet), DOCKED, leanOut(emit("pluvo:peek", { ...IDLE, side: true })), ".pet-card-side"],
  ["pet quick log", "pet.html", snapshotWith({}, edgePet), DOCKED, leanOut(emit("pluvo:hotkey")), ".pet-card-side"],
  // The news leans out with the first snapshot; the pose only follows.
  ["pet news", "pet.html", snapshotWith({ newsAt: "side" }, edgePet), DOCKED, emit("pluvo:dock", { edge: "top", along: 120 }) + emit("pluvo:pose", { act: "side", dir: 1, px: 0 }), ".pet-card-side"],
]);

/**
 * Findings the pages keep on purpose, each for its wording: an accessible name
 * that says more than the visible text. [rule, the element (a selector), why]
 */
export const KEPT = [];

/**
 * Runs in the page, with axe loaded: every control with words of its own whose accessible name
 * does not begin with them, as "name | words" (a person who reads the words and says them to
 * speech input finds it). Letters and digits alone count: the engines space words in a row
 * differently, and no one says the punctuation.
 */
export function namesWithoutTheirWords() {
  const squeeze = (t) => t.replace(/[^\p{L}\p{N}]+/gu, "").toLowerCase();
  const controls = document.querySelectorAll(
    'button, a[href], [role="button"], [role="tab"], [role="radio"], [role="switch"], [role="checkbox"], [role="menuitem"], [role="menuitemradio"], [role="link"]',
  );
  // The control's words in order, pictures (drawings and named images) aside.
  const wordsOf = (node) =>
    [...node.childNodes]
      .map((c) => {
        if (c.nodeType === Node.TEXT_NODE) return c.data;
        if (c.nodeType !== Node.ELEMENT_NODE || c instanceof SVGElement || c.getAttribute("role") === "img") return "";
        return c.checkVisibility({ visibilityProperty: true }) ? wordsOf(c) : "";
      })
      .join(" ")
      .replace(/\s+/g, " ")
      .trim();
  const found = [];
  window.axe.setup(document);
  try {
    for (const el of controls) {
      if (!el.checkVisibility({ visibilityProperty: true }) || el.closest("[inert], [aria-hidden=true]")) continue;
      const words = wordsOf(el);
      if (!words) continue;
      const name = window.axe.commons.text.accessibleText(el);
      if (!squeeze(name).startsWith(squeeze(words))) found.push(`${name} | ${words}`);
    }
  } finally {
    window.axe.teardown();
  }
  return found;
}

/**
 * Runs in the page once the state is ready: animations settle (a card caught
 * half faded in would read as low contrast), then axe checks the document.
 * Resolves to the violations of impact serious or critical, one line per node.
 */
export function runAxe(kept) {
  for (const a of document.getAnimations()) {
    if (a.effect?.getComputedTiming().endTime === Infinity) a.cancel();
    else a.finish();
  }
  return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))
    .then(() => window.axe.run(document, { resultTypes: ["violations"] }))
    .then((results) =>
      results.violations
        .filter((v) => v.impact === "serious" || v.impact === "critical")
        .flatMap((v) =>
          v.nodes
            .filter((n) => !kept.some(([rule, sel]) => rule === v.id && document.querySelector(n.target[0])?.matches(sel)))
            .map((n) => `${v.id} (${v.impact}) at ${n.target.join(" ")}: ${(n.failureSummary ?? "").replace(/\s+/g, " ").slice(0, 240)}`),
        ),
    );
}
