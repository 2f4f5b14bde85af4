// Launches Debian's chromium through playwright-core (never a downloaded
// browser), serves the built pages with the program's policy and opens pages
// with the fake core installed before their scripts.
import { mkdtempSync, readFileSync, rmSync, existsSync, mkdirSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { installFakeCore } from "./fake-core.mjs";
import { TEST_ZONE } from "../local-hour.mjs";
import { startServer } from "./server.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const WEB = join(here, "..", "..");
export const DIST = join(WEB, "dist");
export const SHOTS = join(WEB, "test-results");
export const CHROMIUM = process.env.CHROMIUM ?? "/usr/bin/chromium";

export const BASE_SNAPSHOT = JSON.parse(readFileSync(join(WEB, "test", "fixtures", "snapshot.json"), "utf8"));
// The core's island sizes for each side ({ top, left }), as the island's tests lay it out.
export const ISLAND_LAYOUTS = JSON.parse(readFileSync(join(WEB, "test", "fixtures", "island-layouts.json"), "utf8"));

export function snapshotWith(patch = {}, settingsPatch = {}) {
  const s = structuredClone(BASE_SNAPSHOT);
  return { ...s, ...patch, settings: { ...s.settings, ...settingsPatch } };
}

const now = Math.floor(Date.now() / 1000);
/** A day in use: two drinks, a streak, a reminder planned. */
export const USED_SNAPSHOT = snapshotWith({
  streak: 3,
  bestStreak: 5,
  goalDays: 4,
  nextReminderAt: now + 1500,
  expectedMl: 800,
  shortfallMl: 300,
  entries: [
    { at: now - 7200, ml: 300, kind: "water" },
    { at: now - 3600, ml: 200, kind: "tea" },
  ],
});
/** A first run: nothing drunk, the welcome flow not done. */
export const FRESH_SNAPSHOT = snapshotWith({ entries: [], intakeMl: 0, progress: 0 }, { onboarded: false });

export async function startHarness() {
  if (!existsSync(join(DIST, "index.html"))) throw new Error("web/dist is missing: run `npm run build` first");
  mkdirSync(SHOTS, { recursive: true });
  const server = await startServer(DIST);
  const profile = mkdtempSync(join(tmpdir(), "pluvo-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport: { width: 760, height: 720 },
    // At the tests' own hour, on any machine.
    env: { ...process.env, TZ: TEST_ZONE },
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  // The ceiling only ends a wait for something that is not coming: a wait returns as soon as its
  // state holds. Beside other builds and test browsers a page's answer has taken over 5 s.
  context.setDefaultTimeout(30000);

  /**
   * Opens a page with the fake core. Problems (policy violations, console
   * errors, uncaught errors) are collected; `problems()` reads them all.
   */
  async function open(file, { snapshot = BASE_SNAPSHOT, offlineAudio = false, before, reducedMotion = "no-preference" } = {}) {
    const page = await context.newPage();
    await page.emulateMedia({ reducedMotion });
    const errors = [];
    page.on("console", (m) => {
      if (m.type() === "error") errors.push(`console: ${m.text()}`);
    });
    page.on("pageerror", (e) => errors.push(`page: ${e.message}`));
    await page.addInitScript(installFakeCore, { snapshot, offlineAudio });
    if (before) await before(page);
    const response = await page.goto(`${server.url}/${file}`);
    // The page shows itself once its fonts are in: a case acts on the layout a person sees.
    await page.waitForFunction(() => document.getElementById("root")?.style.opacity !== "0");
    const problems = async () => [...errors, ...(await page.evaluate(() => window.__fakeCore.violations))];
    return { page, response, problems };
  }

  async function stop() {
    await context.close();
    await server.close();
    rmSync(profile, { recursive: true, force: true });
  }

  return { open, stop, server };
}
