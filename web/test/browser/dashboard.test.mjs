// The built dashboard in Chromium with the fake core: real keys, real focus,
// and a screenshot of every page, settings tab and welcome step (test-results/).
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";
import { FRESH_SNAPSHOT as fresh, SHOTS, snapshotWith, startHarness, USED_SNAPSHOT as used } from "./harness.mjs";
import { recordFirstText } from "./first-frame.mjs";
import { AT_GOAL, goalAndBarRows, goalRows, plotBoxes } from "./goal-line.mjs";
import { hourSelected, TIME_CASES, TIME_SETTING } from "./time-cases.mjs";

let h;
let current;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

async function open(file, options) {
  current = await h.open(file, options);
  await current.page.setViewportSize({ width: 1000, height: 680 });
  return current;
}
afterEach(async () => {
  if (!current) return;
  const { page, problems } = current;
  current = undefined;
  const found = await problems();
  await page.close();
  assert.deepEqual(found, [], "the page broke its policy or logged an error");
});

const calls = (page, cmd) => page.evaluate((c) => window.__fakeCore.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);

/** Nothing may stick out sideways: the page never scrolls horizontally. */
const noSidewaysOverflow = (page) =>
  page.evaluate(() => [...document.querySelectorAll(".pane, .flow")].every((el) => el.scrollWidth <= el.clientWidth + 1));

describe("dashboard screenshots", () => {
  for (const [name, address, ready] of [
    ["today", "index.html", /^(Good|Still up)/],
    ["history", "index.html#history", "Every day"],
    ["buddy", "index.html#buddy", "Where it lives"],
    ["settings-reminders", "index.html#settings/reminders", "Active hours"],
    ["settings-drinks", "index.html#settings/drinks", "Glass sizes"],
    ["settings-general", "index.html#settings/general", "What's new"],
  ]) {
    it(`${name} renders without sideways overflow`, async () => {
      const { page } = await open(address, { snapshot: used, reducedMotion: "reduce" });
      await page.getByText(ready).first().waitFor();
      if (name === "history") await page.locator(".heat-col").first().waitFor();
      assert.ok(await noSidewaysOverflow(page));
      await page.screenshot({ path: join(SHOTS, `dashboard-${name}.png`) });
    });
  }

  for (const step of ["intro", "meet", "goal", "day", "home", "keys"]) {
    it(`welcome step ${step} renders without sideways overflow`, async () => {
      const { page } = await open(step === "intro" ? "index.html" : `index.html?step=${step}`, { snapshot: fresh, reducedMotion: "reduce" });
      if (step === "intro") await page.getByRole("button", { name: "Hello! Continue" }).waitFor();
      else await page.locator(".flow-panel").waitFor();
      await page.waitForTimeout(800); // the step's little scene starts 700 ms after it is shown
      assert.ok(await noSidewaysOverflow(page));
      await page.screenshot({ path: join(SHOTS, `dashboard-flow-${step}.png`) });
    });
  }
});

describe("the dashboard's first frame", () => {
  // On a busy machine the page's script can run before its stylesheet is in, and the
  // font files can come later than the first frame that could show text.
  const late = (ms) => (route) => new Promise((r) => setTimeout(r, ms)).then(() => route.continue());
  for (const [name, snapshot, slow] of [
    ["Today", used, {}],
    ["the welcome intro", fresh, {}],
    ["Today, its stylesheet and fonts served late,", used, { css: 300, woff2: 600 }],
  ]) {
    it(`${name} shows its first text in the embedded fonts`, async () => {
      const before = async (p) => {
        for (const [kind, ms] of Object.entries(slow)) await p.route(`**/*.${kind}`, late(ms));
        await p.addInitScript(recordFirstText);
      };
      const { page } = await open("index.html", { snapshot, before });
      const first = await (await page.waitForFunction(() => window.__firstText)).jsonValue();
      assert.equal(first.nunito, true, JSON.stringify(first));
    });
  }
});

describe("history's goal line", () => {
  for (const [unit, scale] of [["ml", 1], ["oz", 1.5]]) {
    it(`meets the bar of the goal's amount (${unit}, scale ${scale})`, async () => {
      const snapshot = snapshotWith({}, { unit });
      const rows = goalRows(snapshot.date);
      const { page } = await open("index.html#history", {
        snapshot,
        before: (p) => p.addInitScript((r) => (window.__fakeCore.history = r), rows),
      });
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Emulation.setDeviceMetricsOverride", { width: 1000, height: 680, deviceScaleFactor: scale, mobile: false });
      await page.locator(".bar-col").nth(AT_GOAL).locator(".bar-value").waitFor();
      await page.locator(".bars").scrollIntoViewIfNeeded();
      const box = await page.evaluate(plotBoxes, AT_GOAL);
      const path = join(SHOTS, `history-goal-${unit}.png`);
      // The page's own pixels at the emulated scale (Playwright's screenshot would be in CSS pixels).
      writeFileSync(path, Buffer.from((await cdp.send("Page.captureScreenshot", { format: "png" })).data, "base64"));
      const { line, lineLength, barTop } = goalAndBarRows(path, box);
      assert.ok(lineLength > box.width / 4 && barTop > 0, JSON.stringify({ line, lineLength, barTop, box }));
      // The line's pixel row is the bar's top row, or the one just above it.
      assert.ok(line >= barTop - Math.ceil(scale) && line <= barTop, JSON.stringify({ line, barTop, scale }));
    });
  }
});

describe("dashboard keys", () => {
  it("keys 1 to 3 log glasses; typed into the Other field they are text", async () => {
    const { page } = await open("index.html");
    await page.getByRole("group", { name: "Add a drink" }).waitFor();
    await page.keyboard.press("2");
    await page.getByRole("button", { name: "Other" }).click();
    const field = page.getByLabel("Amount in ml");
    await field.pressSequentially("1x2.3");
    assert.equal(await field.inputValue(), "12.3");
    await field.press("Enter");
    await page.getByText("+12 ml", { exact: true }).waitFor();
    assert.deepEqual(
      (await calls(page, "log_drink")).map((a) => a.ml),
      [250, 12],
    );
  });

  it("Other in ounces: 8.5 logs 251 ml; 0 keeps Add disabled; Escape closes it", async () => {
    const { page } = await open("index.html", { snapshot: snapshotWith({}, { unit: "oz" }) });
    await page.getByRole("button", { name: "Other" }).click();
    const field = page.getByLabel("Amount in oz");
    await field.fill("0");
    assert.equal(await page.getByRole("button", { name: "Add" }).isDisabled(), true);
    await field.fill("8.5");
    await page.getByRole("button", { name: "Add" }).click();
    await page.waitForFunction(() => window.__fakeCore.calls.some((c) => c.cmd === "log_drink"));
    assert.deepEqual((await calls(page, "log_drink"))[0], { ml: 251, kind: "water", source: "dashboard" });
    await page.getByRole("button", { name: "Other" }).click();
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Amount in oz");
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Other" }).waitFor();
  });

  it("Ctrl+1 to Ctrl+4 switch pages", async () => {
    const { page } = await open("index.html");
    await page.getByRole("group", { name: "Add a drink" }).waitFor();
    for (const [key, heading] of [
      ["Control+2", "History"],
      ["Control+3", "Buddy"],
      ["Control+4", "Settings"],
      ["Control+1", /Good|Still up/],
    ]) {
      await page.keyboard.press(key);
      await page.getByRole("heading", { level: 1, name: heading }).waitFor();
    }
  });

  it("the kind menu closes on Escape and on a press outside", async () => {
    const { page } = await open("index.html");
    await page.getByRole("button", { name: "Water" }).click();
    await page.getByRole("menu", { name: "Drink" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("menu").waitFor({ state: "detached" });
    await page.getByRole("button", { name: "Water" }).click();
    await page.getByRole("heading", { level: 1 }).click();
    await page.getByRole("menu").waitFor({ state: "detached" });
  });

  it("a page shown by Ctrl+n or the navigation starts at its top", async () => {
    const { page } = await open("index.html#history", { snapshot: used });
    await page.locator(".heat-col").first().waitFor();
    for (const [how, title] of [
      ["Control+4", "Settings"],
      ["Control+2", "History"],
      ["History", "History"],
    ]) {
      const scrolled = await page.evaluate(() => {
        const pane = document.querySelector(".pane");
        pane.scrollTop = pane.scrollHeight;
        return pane.scrollTop;
      });
      assert.ok(scrolled > 40, `${how}: the page scrolls (${scrolled})`);
      if (how.startsWith("Control")) await page.keyboard.press(how);
      else await page.locator(".nav-page", { hasText: how }).click();
      await page.getByRole("heading", { level: 1, name: title }).waitFor();
      assert.equal(await page.evaluate(() => document.querySelector(".pane").scrollTop), 0, how);
      assert.ok(await page.getByRole("heading", { level: 1 }).evaluate((h) => h.getBoundingClientRect().top >= 0), how);
    }
  });

  // Arrows step the part: each step is stored, as a time field reports it.
  for (const [field, presses, stored] of TIME_CASES) {
    it(`${field}: ${presses.join(" ")} stores ${stored ?? "nothing"}`, async () => {
      const { page } = await open("index.html#settings/reminders");
      const input = page.getByLabel(field, { exact: true });
      // On the hour, once the field stands still; typed once it shows the hour selected.
      const b = await input.boundingBox();
      await input.click({ position: { x: b.width / 4, y: b.height / 2 } });
      await page.waitForFunction(hourSelected, await input.elementHandle());
      for (const k of presses) await page.keyboard.press(k === " " ? "Space" : k);
      const refused = await input.getAttribute("aria-invalid");
      await page.getByRole("heading", { level: 1 }).click();
      const sent = (await calls(page, "update_settings")).map((a) => a.settings[TIME_SETTING[field]]);
      if (stored === null) {
        assert.deepEqual(sent, []);
        if (!presses.includes("Backspace")) assert.equal(refused, "true");
      } else assert.equal(sent.at(-1), stored);
      if (stored !== null && !presses.some((p) => p.startsWith("Arrow"))) assert.equal(sent.length, 1);
    });
  }
});

describe("welcome flow keys", () => {
  const heading = (page) => page.getByRole("heading", { level: 1 }).textContent();

  it("Enter ends the intro and moves on once per press, even on a focused button; Escape goes back", async () => {
    const { page } = await open("index.html", { snapshot: fresh });
    await page.getByRole("button", { name: "Hello! Continue" }).waitFor();
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "Meet Pluvo." }).waitFor();
    await page.waitForFunction(() => document.activeElement?.getAttribute("aria-label") === "Name");
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "A goal you'll actually hit." }).waitFor();
    await page.getByRole("button", { name: "Continue" }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "Nudges that know your day." }).waitFor();
    await page.waitForTimeout(100);
    assert.equal(await heading(page), "Nudges that know your day.");
    await page.getByLabel("From").focus();
    await page.keyboard.press("Escape");
    assert.equal(await heading(page), "Nudges that know your day.");
    await page.getByRole("heading", { level: 1 }).click();
    await page.keyboard.press("Escape");
    await page.getByRole("heading", { name: "A goal you'll actually hit." }).waitFor();
  });

  it("an empty name blocks Enter on the meet step", async () => {
    const { page } = await open("index.html?step=meet", { snapshot: fresh });
    const name = page.getByLabel("Name", { exact: true });
    await name.fill("");
    await name.press("Enter");
    assert.equal(await heading(page), "Meet Pluvo.");
    assert.equal(await page.getByRole("button", { name: "Continue" }).isDisabled(), true);
    await name.fill("Fizz");
    await name.press("Enter");
    await page.getByRole("heading", { name: "A goal you'll actually hit." }).waitFor();
    const sent = await calls(page, "update_settings");
    assert.equal(sent.at(-1).settings.petName, "Fizz");
  });

  it("the shortcut recorder keeps Enter and Escape while recording", async () => {
    const { page } = await open("index.html?step=keys", { snapshot: fresh });
    await page.getByRole("button", { name: "Change" }).click();
    await page.getByRole("button", { name: "Cancel" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Change" }).waitFor();
    assert.equal(await heading(page), "Add a drink from anywhere.");
    await page.getByRole("button", { name: "Change" }).click();
    await page.getByRole("button", { name: "Cancel" }).waitFor();
    await page.keyboard.press("Control+Alt+KeyK");
    await page.getByText("Saved. Try it anywhere.").waitFor();
    // Enter on the focused "Change" is the button's: it records again, and Escape stops that.
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: "Cancel" }).waitFor();
    await page.keyboard.press("Escape");
    await page.getByRole("button", { name: "Change" }).waitFor();
    assert.equal(await heading(page), "Add a drink from anywhere.");
    // Enter anywhere else finishes.
    await page.locator("h1").click();
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => window.__fakeCore.state.settings.onboarded === true);
    const last = (await calls(page, "update_settings")).at(-1).settings;
    assert.equal(last.shortcut, "Control+Alt+KeyK");
  });
});
