// The built dashboard in WebKitGTK with the fake core: real X11 keys and
// pointer presses, and a screenshot of every page, settings tab and welcome
// step (test-results/webkit/dashboard-*.png).
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { after, afterEach, before, describe, it } from "node:test";
import { FRESH_SNAPSHOT as fresh, snapshotWith, USED_SNAPSHOT as used } from "../browser/harness.mjs";
import { recordFirstText } from "../browser/first-frame.mjs";
import { AT_GOAL, goalAndBarRows, goalRows, plotBoxes } from "../browser/goal-line.mjs";
import { hourSelected, TIME_CASES, TIME_SETTING } from "../browser/time-cases.mjs";
import { startWebKit } from "./harness.mjs";

// The program opens the dashboard at 1000 x 680 on a roomy screen.
const VIEW = { width: 1000, height: 680 };

let wk;
before(async () => {
  wk = await startWebKit();
  await wk.session.manage().window().setRect({ x: 0, y: 0, ...VIEW });
});
after(async () => {
  await wk?.stop();
});
afterEach(async () => {
  assert.deepEqual(await wk.problems(), [], "the page broke its policy or logged an error");
});

let sized = false;
async function open(address, snapshot) {
  // A new fragment alone would not load the page again.
  await wk.session.get("about:blank");
  await wk.open(address, snapshot && { snapshot });
  // Until the core's state comes the page is an empty frame: a case starts once it drew from it.
  await wk.waitFor(
    () => {
      const first = document.querySelector("#root")?.firstElementChild;
      return first != null && !(first.matches(".frame") && first.firstElementChild == null);
    },
    undefined,
    { what: "the page drawn from the core's state" },
  );
  if (sized) return;
  // The browser's own bar takes part of the window: grow it until the view has the program's size
  // (the window takes its new size a moment after it was asked to).
  assert.deepEqual(await wk.viewport(VIEW.width, VIEW.height), VIEW);
  sized = true;
}

const calls = (cmd) =>
  wk.evaluate((c) => window.__fakeCore.calls.filter((x) => x.cmd === c).map((x) => x.args), cmd);
const text = (selector) => wk.evaluate((s) => document.querySelector(s)?.textContent ?? null, selector);
const heading = () => text("h1");
const waitText = (selector, want) =>
  wk.waitFor(([s, w]) => document.querySelector(s)?.textContent === w, [selector, want], { what: `${selector} to read "${want}"` });
const byLabel = (label) => `[aria-label="${label}"]`;
/** A real click, on an element scrolled into view first (the harness waits for what slides in). */
async function click(selector) {
  await wk.evaluate((s) => document.querySelector(s)?.scrollIntoView({ block: "center" }), selector);
  await wk.click(selector);
}

/** Starts the shortcut recorder with a real click; a person presses keys once it offers "Cancel". */
async function startRecording() {
  await click(".recorder-row .btn");
  await waitText(".recorder-row .btn", "Cancel");
}

/** Key codes of typed characters; capitals with Shift. */
const CHAR_CODES = { ".": "Period", " ": "Space" };
const codeOf = (c) => CHAR_CODES[c] ?? (/\d/.test(c) ? `Digit${c}` : `Key${c.toUpperCase()}`);
const type = (chars) =>
  wk.keys(
    [...chars].flatMap((c) =>
      /[A-Z]/.test(c) ? [["down", "ShiftLeft"], ["tap", codeOf(c)], ["up", "ShiftLeft"]] : [["tap", codeOf(c)]],
    ),
  );
const tap = (...codes) => wk.keys(codes.map((c) => ["tap", c]));
/** Keys by character ("7", ":", " ") or by code ("Tab", "ArrowUp"). */
const typeKeys = (keys) =>
  wk.keys(
    keys.flatMap((k) =>
      k === ":" ? [["down", "ShiftLeft"], ["tap", "Semicolon"], ["up", "ShiftLeft"]] : [["tap", k.length === 1 ? codeOf(k) : k]],
    ),
  );
/**
 * A real click on a time field's hour, the left half of the field, where the field stands once
 * it has slid in; resolves once the field has the focus and shows its hour selected.
 */
async function clickHour(selector) {
  await wk.evaluate((s) => document.querySelector(s).scrollIntoView({ block: "center" }), selector);
  await wk.still(selector);
  const b = await wk.box(selector);
  await wk.mouse.move(Math.round(b.x + b.width / 4), b.cy);
  await wk.mouse.down();
  await wk.mouse.up();
  await wk.waitFor(hourSelected, selector, { what: `${selector} to show its hour selected` });
}


/** The focused element's words, and whether the page itself still has the window's focus. */
const focusAt = () => wk.evaluate(() => [document.activeElement.textContent.trim(), document.hasFocus()]);
/** From now on, window.__tabsTaken lists for each Tab key press whether the page took it. */
const noteTabsTaken = () =>
  wk.evaluate(() => {
    window.__tabsTaken = [];
    window.addEventListener("keydown", (e) => e.code === "Tab" && window.__tabsTaken.push(e.defaultPrevented));
  });
const shiftTab = (n) => wk.keys([["down", "ShiftLeft"], ...Array.from({ length: n }, () => ["tap", "Tab"]), ["up", "ShiftLeft"]]);

/**
 * The focus ring drawn round the heading, read from a screenshot: the rows with blue in them near
 * the heading, the shapes of its rows clear of the rounded corners (where the blue runs start), its
 * bottom row, and the first row of the subtitle's ink.
 */
function focusRing(path, { title, sub }) {
  const [w] = execFileSync("identify", ["-format", "%w %h", path]).toString().split(" ").map(Number);
  const rgb = execFileSync("convert", [path, "-depth", "8", "rgb:-"], { maxBuffer: 64 << 20 });
  const at = (x, y) => [rgb[(y * w + x) * 3], rgb[(y * w + x) * 3 + 1], rgb[(y * w + x) * 3 + 2]];
  const blue = ([r, , b]) => b > 120 && b - r > 60;
  const [x0, x1] = [title.x - 12, Math.max(title.right, sub.right) + 12];
  const runsAt = (y) => {
    const runs = [];
    for (let x = x0; x < x1; x++) {
      if (!blue(at(x, y))) continue;
      if (runs.length > 0 && runs.at(-1)[1] === x - 1) runs.at(-1)[1] = x;
      else runs.push([x, x]);
    }
    return runs;
  };
  const runStarts = (y) => runsAt(y).map(([a]) => a);
  const rows = [];
  for (let y = title.y - 12; y < sub.bottom; y++) if (runStarts(y).length > 0) rows.push(y);
  const top = rows[0] ?? -1;
  const bottom = rows.at(-1) ?? -1;
  const shapes = [...new Set(rows.filter((y) => y > top + 10 && y < bottom - 10).map((y) => runStarts(y).join(" ")))];
  let subInkTop = -1;
  for (let y = sub.y; y < sub.bottom && subInkTop < 0; y++) {
    for (let x = sub.x; x < sub.right; x++) if (Math.max(...at(x, y)) > 90 && !blue(at(x, y))) subInkTop = y;
  }
  // Where the top and the bottom lines reach: both ends of one box's lines meet its two sides.
  const reach = (ys) => {
    const runs = ys.flatMap(runsAt);
    return [Math.min(...runs.map(([a]) => a)), Math.max(...runs.map(([, b]) => b))];
  };
  const lines = [reach([top, top + 1]), reach([bottom - 1, bottom])];
  return { rows: rows.length, bottom, shapes, lines, subInkTop };
}

/** Lays the page out first, so the fonts it needs have started loading, then waits for them. */
const fontsLoaded = () =>
  wk.evaluate(async () => {
    void document.body.offsetWidth;
    await new Promise((r) => requestAnimationFrame(r));
    await document.fonts.ready;
    return [...document.fonts].filter((f) => f.status === "loaded").map((f) => f.family.replaceAll('"', ""));
  });

/** Finite animations jump to their end and endless ones hold still, so a screenshot shows the settled page. */
const settle = () =>
  wk.evaluate(() => {
    for (const a of document.getAnimations()) {
      if (a.effect?.getComputedTiming().endTime === Infinity) {
        a.pause();
        a.currentTime = 0;
      } else a.finish();
    }
  });

/** Nothing may stick out sideways: the page never scrolls horizontally. */
const sidewaysOverflow = () =>
  wk.evaluate(() =>
    [...document.querySelectorAll(".pane, .flow")].filter((el) => el.scrollWidth > el.clientWidth + 1).map((el) => el.className),
  );

const STEPS = ["intro", "meet", "goal", "day", "home", "keys"];
const SCREENS = [
  ["today", "index.html", used, ".log-row"],
  ["history", "index.html#history", used, ".heat-col"],
  ["buddy", "index.html#buddy", used, ".page"],
  ["settings-reminders", "index.html#settings/reminders", used, byLabel("Until")],
  ["settings-drinks", "index.html#settings/drinks", used, ".recorder"],
  ["settings-general", "index.html#settings/general", used, ".page"],
  ...STEPS.map((step) => [`flow-${step}`, step === "intro" ? "index.html" : `index.html?step=${step}`, fresh, step === "intro" ? ".intro" : ".flow-panel"]),
];

describe("dashboard screenshots in WebKitGTK", () => {
  for (const [name, address, snapshot, ready] of SCREENS) {
    it(`${name} renders in its fonts without sideways overflow`, async () => {
      await open(address, snapshot);
      await wk.waitFor((s) => document.querySelector(s), ready, { what: ready });
      // A welcome step's little scene starts 700 ms after it is shown.
      if (name.startsWith("flow-") && name !== "flow-intro") await new Promise((r) => setTimeout(r, 800));
      const fonts = await fontsLoaded();
      for (const family of name === "flow-intro" ? ["Fredoka"] : ["Inter", "Nunito"]) {
        assert.ok(fonts.includes(family), `${family} is not loaded: ${fonts.join(", ")}`);
      }
      await settle();
      assert.deepEqual(await sidewaysOverflow(), []);
      await wk.screenshot(`dashboard-${name}.png`);
    });
  }
});

/** Where the field's text has ink, as column runs [first, last] of a screenshot of it. */
async function inkRuns(selector) {
  const path = await wk.screenshot("dashboard-field.png", selector);
  const [w, h] = execFileSync("identify", ["-format", "%w %h", path]).toString().split(" ").map(Number);
  const grey = execFileSync("convert", [path, "-colorspace", "gray", "-depth", "8", "gray:-"]);
  const runs = [];
  let start = -1;
  for (let x = 0; x <= w; x++) {
    let ink = false;
    // Rows clear of the border; text is far brighter than the field and its border.
    for (let y = 3; x < w && y < h - 3 && !ink; y++) ink = grey[y * w + x] > 120;
    if (ink && start < 0) start = x;
    if (!ink && start >= 0) runs.push([start, x - 1]), (start = -1);
  }
  return runs;
}

describe("the dashboard's first frame in WebKitGTK", () => {
  // On a busy machine the page's script can run before its stylesheet is in, and the
  // font files can come later than the first frame that could show text.
  for (const [name, address, snapshot, slow] of [
    ["Today", "index.html", used, {}],
    ["the welcome intro", "index.html", fresh, {}],
    ["Today, its stylesheet and fonts served late,", "index.html", used, { ".css": 300, ".woff2": 600 }],
  ]) {
    it(`${name} shows its first text in the embedded fonts`, async () => {
      await wk.session.get("about:blank");
      await wk.open(address, { snapshot, init: recordFirstText, slow });
      const first = await wk.waitFor(() => window.__firstText, undefined, { what: "the first frame with text" });
      assert.equal(first.nunito, true, JSON.stringify(first));
    });
  }
});

describe("time fields in WebKitGTK", () => {
  it("keep the hour against the colon whatever its digits", async () => {
    await open("index.html#settings/reminders");
    const until = byLabel("Until");
    const gaps = {};
    for (const time of ["08:00", "11:11"]) {
      await wk.evaluate(([s, t]) => (document.querySelector(s).value = t), [until, time]);
      // Hour, hour, colon, minute, minute.
      const runs = await inkRuns(until);
      assert.equal(runs.length, 5, `${time}: ${JSON.stringify(runs)}`);
      gaps[time] = runs[2][0] - runs[1][1];
    }
    assert.ok(Math.abs(gaps["08:00"] - gaps["11:11"]) <= 1, JSON.stringify(gaps));
  });
});

describe("history's goal line in WebKitGTK", () => {
  for (const unit of ["ml", "oz"]) {
    it(`meets the bar of the goal's amount (${unit})`, async () => {
      const snapshot = snapshotWith({}, { unit });
      await open("index.html", snapshot);
      await wk.evaluate((r) => (window.__fakeCore.history = r), goalRows(snapshot.date));
      await wk.chord("ControlLeft+Digit2");
      await wk.waitFor((i) => document.querySelectorAll(".bar-col")[i]?.querySelector(".bar-value"), AT_GOAL);
      await wk.evaluate(() => document.querySelector(".bars").scrollIntoView({ block: "center" }));
      await settle();
      const box = await wk.evaluate(plotBoxes, AT_GOAL);
      const { line, lineLength, barTop } = goalAndBarRows(await wk.screenshot(`history-goal-${unit}.png`), box);
      assert.ok(lineLength > box.width / 4 && barTop > 0, JSON.stringify({ line, lineLength, barTop, box }));
      // The line's pixel row is the bar's top row, or the one just above it.
      assert.ok(line >= barTop - 1 && line <= barTop, JSON.stringify({ line, barTop }));
    });
  }
});

describe("dashboard keys in WebKitGTK", () => {
  it("keys 1 to 3 log glasses; typed into the Other field they are text", async () => {
    await open("index.html");
    await wk.waitFor(() => document.querySelector(".log-row"));
    await tap("Digit2");
    await click(".btn.glass.other");
    await wk.focused(byLabel("Amount in ml"));
    await type("1x2.3");
    assert.equal(await wk.evaluate(() => document.querySelector(".other-field").value), "12.3");
    await tap("Enter");
    await wk.waitFor(() => document.querySelector(".list-row:not(.next) strong")?.textContent === "+12 ml");
    assert.deepEqual((await calls("log_drink")).map((a) => a.ml), [250, 12]);
  });

  it("Other in ounces: 8.5 logs 251 ml; 0 keeps Add disabled; Escape closes it", async () => {
    await open("index.html", snapshotWith({}, { unit: "oz" }));
    const add = () => wk.evaluate(() => document.querySelector('.other-form button[type="submit"]').disabled);
    await click(".btn.glass.other");
    await wk.focused(byLabel("Amount in oz"));
    await type("0");
    assert.equal(await add(), true);
    await tap("Backspace");
    await type("8.5");
    assert.equal(await add(), false);
    await click('.other-form button[type="submit"]');
    await wk.waitFor(() => window.__fakeCore.calls.some((c) => c.cmd === "log_drink"));
    assert.deepEqual((await calls("log_drink"))[0], { ml: 251, kind: "water", source: "dashboard" });
    await click(".btn.glass.other");
    await wk.focused(byLabel("Amount in oz"));
    await tap("Escape");
    assert.equal(await text(".btn.glass.other"), "Other");
  });

  it("Ctrl+1 to Ctrl+4 switch pages", async () => {
    await open("index.html");
    await wk.waitFor(() => document.querySelector(".log-row"));
    for (const [digit, title] of [
      ["Digit2", /^History$/],
      ["Digit3", /^Buddy$/],
      ["Digit4", /^Settings$/],
      ["Digit1", /^(Good|Still up)/],
    ]) {
      await wk.chord(`ControlLeft+${digit}`);
      assert.match(await heading(), title);
    }
  });

  it("a page shown by Ctrl+n or the navigation starts at its top", async () => {
    await open("index.html#history", used);
    await wk.waitFor(() => document.querySelector(".heat-col"));
    for (const [how, title, top] of [
      ["ControlLeft+Digit4", "Settings", '[role="tablist"]'],
      ["ControlLeft+Digit2", "History", ".stats"],
      [".nav-pages li:nth-child(2) .nav-page", "History", ".stats"],
      [".nav-pages li:nth-child(4) .nav-page", "Settings", '[role="tablist"]'],
    ]) {
      const scrolled = await wk.evaluate(() => {
        const pane = document.querySelector(".pane");
        pane.scrollTop = pane.scrollHeight;
        return pane.scrollTop;
      });
      assert.ok(scrolled > 40, `${how}: the page scrolls (${scrolled})`);
      if (how.startsWith("Control")) await wk.chord(how);
      else await wk.click(how);
      await waitText("h1", title);
      const seen = await wk.evaluate(
        (sel) => ["h1", sel].map((s) => document.querySelector(s).getBoundingClientRect()).every((r) => r.top >= 0 && r.bottom <= innerHeight),
        top,
      );
      assert.equal(seen, true, `${how}: the heading and ${top} are in view`);
    }
  });

  it("the kind menu takes the arrow keys without scrolling the page, and a pick returns to its button", async () => {
    await open("index.html");
    await wk.evaluate(() => document.querySelector(".kind-button").focus());
    const scrolled = () => wk.evaluate(() => document.querySelector(".pane").scrollTop);
    const before = await scrolled();
    await tap("ArrowDown");
    assert.equal(await wk.evaluate(() => document.querySelector(".kind-button").getAttribute("aria-expanded")), "true");
    await tap("ArrowDown", "ArrowDown");
    assert.equal(await wk.evaluate(() => document.activeElement.textContent), "Coffee");
    assert.equal(await scrolled(), before);
    await tap("Enter");
    assert.equal(await wk.evaluate(() => document.activeElement.className.includes("kind-button") && document.activeElement.textContent), "Coffee");
  });

  it("the news sheet keeps Tab and Shift+Tab inside and closes on Escape, giving focus back", async () => {
    await open("index.html", { ...used, newsAt: "dashboard" });
    await wk.waitFor(() => document.activeElement?.textContent === "Got it");
    await noteTabsTaken();
    await tap("Tab", "Tab");
    assert.deepEqual(await focusAt(), ["Got it", true]);
    // WebKitGTK names Shift+Tab "Unidentified": the page must take it all the same, or the
    // program's web view moves the focus on by itself, out of the dialog.
    await shiftTab(2);
    assert.deepEqual(await focusAt(), ["Got it", true]);
    assert.deepEqual(await wk.evaluate(() => window.__tabsTaken), [true, true, true, true]);
    await tap("Escape");
    assert.equal(await wk.evaluate(() => document.querySelector("dialog")), null);
    assert.equal(await wk.evaluate(() => document.activeElement.localName), "h1");
  });

  it("Tab past the page's last control comes back to its first, and Shift+Tab goes the other way", async () => {
    await open("index.html");
    await wk.evaluate(() => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Undo").focus());
    await noteTabsTaken();
    await tap("Tab");
    assert.deepEqual(await wk.evaluate(() => [document.activeElement.className, document.hasFocus()]), ["nav-buddy", true]);
    await shiftTab(1);
    assert.deepEqual(await focusAt(), ["Undo", true]);
    // Taken by the page: left to it, the program's web view takes the focus itself, an empty stop.
    assert.deepEqual(await wk.evaluate(() => window.__tabsTaken), [true, true]);
  });

  it("the Settings tabs: the arrows, Home and End choose a tab and focus stays on it, as it does after Enter", async () => {
    await open("index.html#settings/reminders");
    await click('[role="tab"]:nth-child(1)');
    // [key, the tab chosen and focused after it]
    for (const [key, tab] of [
      ["ArrowRight", "Goal & drinks"],
      ["ArrowRight", "General"],
      ["ArrowRight", "Reminders"],
      ["ArrowLeft", "General"],
      ["Home", "Reminders"],
      ["End", "General"],
    ]) {
      await tap(key);
      const state = await wk.evaluate(() => {
        const at = document.activeElement;
        const panel = document.querySelector('[role="tabpanel"]');
        return [at.getAttribute("role"), at.textContent, at.getAttribute("aria-selected"), panel.getAttribute("aria-labelledby") === at.id];
      });
      assert.deepEqual(state, ["tab", tab, "true", true], key);
    }
    await shiftTab(1);
    await tap("Tab");
    assert.equal(await wk.evaluate(() => document.activeElement.textContent), "General");
    await tap("ArrowLeft", "Enter");
    assert.deepEqual(await wk.evaluate(() => [document.activeElement.textContent, document.activeElement.getAttribute("aria-selected")]), ["Goal & drinks", "true"]);
  });

  it("the heading a page is shown at draws one ring round its words, clear of the line under it", async () => {
    await open("index.html", used);
    await wk.chord("ControlLeft+Digit2");
    await waitText("h1", "History");
    assert.equal(await wk.evaluate(() => document.activeElement.localName), "h1");
    await settle();
    const boxes = await wk.evaluate(() => {
      const k = window.devicePixelRatio;
      const box = (s) => {
        const r = document.querySelector(s).getBoundingClientRect();
        return { x: Math.round(r.left * k), y: Math.round(r.top * k), right: Math.round(r.right * k), bottom: Math.round(r.bottom * k) };
      };
      return { title: box(".page-title"), sub: box(".page-sub") };
    });
    const ring = focusRing(await wk.screenshot("dashboard-history-heading-focus.png"), boxes);
    assert.ok(ring.rows > 20, JSON.stringify(ring));
    // One box: every row between its top and bottom meets it at the same two sides.
    assert.equal(ring.shapes.length, 1, JSON.stringify(ring));
    assert.equal(ring.shapes[0].split(" ").length, 2, JSON.stringify(ring));
    // Its top and bottom lines run from one side to the other.
    const [left, right] = ring.shapes[0].split(" ").map(Number);
    for (const [from, to] of ring.lines) assert.ok(from <= left + 12 && to >= right - 12, JSON.stringify(ring));
    assert.ok(ring.bottom < ring.subInkTop, JSON.stringify(ring));
  });

  it("the kind menu closes on Escape and on a press outside", async () => {
    await open("index.html");
    const menu = () => wk.evaluate(() => document.querySelector('[role="menu"]') !== null);
    await click(".kind-button");
    assert.equal(await menu(), true);
    await tap("Escape");
    assert.equal(await menu(), false);
    await click(".kind-button");
    assert.equal(await menu(), true);
    await click("h1");
    assert.equal(await menu(), false);
  });

  // Arrows step the part: each step is stored, as a time field reports it.
  for (const [field, presses, stored] of TIME_CASES) {
    it(`${field}: ${presses.join(" ")} stores ${stored ?? "nothing"}`, async () => {
      await open("index.html#settings/reminders");
      await clickHour(byLabel(field));
      await typeKeys(presses);
      const refused = await wk.evaluate((s) => document.querySelector(s).getAttribute("aria-invalid"), byLabel(field));
      await click("h1");
      const sent = (await calls("update_settings")).map((a) => a.settings[TIME_SETTING[field]]);
      if (stored === null) {
        assert.deepEqual(sent, []);
        // Refused visibly, or (cleared) showing nothing: either way not a time.
        if (!presses.includes("Backspace")) assert.equal(refused, "true");
      } else assert.equal(sent.at(-1), stored);
      if (stored !== null && !presses.some((p) => p.startsWith("Arrow"))) assert.equal(sent.length, 1);
    });
  }

  it("a time typed and not yet complete goes out when the page is left with Ctrl+1", async () => {
    await open("index.html#settings/reminders");
    await clickHour(byLabel("Until"));
    await typeKeys(["2", "1", "1"]);
    await wk.chord("ControlLeft+Digit1");
    await wk.waitFor(() => window.__fakeCore.calls.some((c) => c.cmd === "update_settings"));
    assert.deepEqual((await calls("update_settings")).map((a) => a.settings.workEndMin), [1261]);
  });

  // The Windows texts stay word for word on "windows"; elsewhere the desktop's own words.
  for (const [platform, superKey, superText, reservedText, setBy] of [
    ["windows", "Win", "The Windows key is for Windows' own shortcuts.", "Windows or a common app already uses that one.", "Set by Windows"],
    ["linux", "Super", "The Super key is for the desktop's own shortcuts.", "The desktop or a common app already uses that one.", "Set by your desktop"],
  ]) {
    it(`the recorder and the login row speak of the ${platform} desktop`, async () => {
      const snapshot = snapshotWith({ packaged: true, layout: { ...snapshotWith().layout, platform } });
      await open("index.html#settings/drinks", snapshot);
      await startRecording();
      await wk.keys([["down", "ControlLeft"], ["down", "OSLeft"]]);
      assert.deepEqual(await wk.evaluate(() => [...document.querySelectorAll(".recorder-row .keycap")].map((k) => k.textContent)), ["Ctrl", superKey]);
      await wk.keys([["tap", "KeyK"], ["up", "OSLeft"], ["up", "ControlLeft"]]);
      assert.equal(await text(".recorder-message"), superText);
      await wk.chord("ControlLeft+AltLeft+KeyE");
      assert.equal(await text(".recorder-message"), reservedText);
      await wk.chord("ControlLeft+Digit4");
      await click('[role="tab"]:nth-child(3)');
      await wk.waitFor((t) => document.body.textContent.includes(t), setBy, { what: setBy });
    });
  }

  it("records a shortcut and words the core's refusal", async () => {
    await open("index.html#settings/drinks");
    await wk.evaluate(() => window.__fakeCore.taken.push("Control+Alt+KeyP"));
    await startRecording();
    await tap("Tab");
    assert.equal(await text(".recorder-message"), "Use a letter, a number or F1 to F12.");
    await wk.chord("ControlLeft+AltLeft+KeyP");
    await waitText(".recorder-message", "Another app already uses that. Try another.");
    await startRecording();
    await wk.chord("ControlLeft+F9");
    await waitText(".recorder-message", "Saved. Try it anywhere.");
    assert.equal(await wk.evaluate(() => window.__fakeCore.state.settings.shortcut), "Control+F9");
    assert.equal(await text(".recorder-row .btn.ghost"), "Reset");
  });
});

describe("welcome flow keys in WebKitGTK", () => {
  it("Enter ends the intro and moves on once per press, even on a focused button; Escape goes back", async () => {
    await open("index.html", fresh);
    await wk.waitFor(() => document.querySelector(".intro"));
    await tap("Enter");
    assert.equal(await heading(), "Meet Pluvo.");
    await wk.focused(byLabel("Name"));
    await tap("Enter");
    assert.equal(await heading(), "A goal you'll actually hit.");
    await wk.evaluate(() => document.querySelector(".flow-actions .btn").focus());
    await tap("Enter");
    assert.equal(await heading(), "Nudges that know your day.");
    await wk.evaluate(() => new Promise((r) => setTimeout(r, 100)));
    assert.equal(await heading(), "Nudges that know your day.");
    // Escape in a field stays; the time typed there goes with Enter as the flow moves on.
    await clickHour(byLabel("Until"));
    await tap("Escape");
    assert.equal(await heading(), "Nudges that know your day.");
    await tap("Digit2", "Digit4", "Digit0", "Digit0", "Enter");
    assert.equal(await heading(), "Where should Pluvo live?");
    assert.equal((await calls("update_settings")).at(-1).settings.workEndMin, 1440);
    await click("h1");
    await tap("Escape");
    assert.equal(await heading(), "Nudges that know your day.");
    assert.equal(await wk.evaluate((s) => document.querySelector(s).value, byLabel("Until")), "00:00");
  });

  // A real Enter on a focused button is that button's, on the goal step: [button, what the page shows after]
  for (const [name, done] of [
    ["Back", () => document.querySelector("h1")?.textContent === "Meet Pluvo."],
    ["More daily goal", () => document.querySelector("h1")?.textContent === "A goal you'll actually hit." && document.querySelector(".flow-value")?.textContent === "2.2 L"],
    ["Skip setup", () => document.querySelector(".shell") !== null],
  ]) {
    it(`Enter on a focused ${name} does what ${name} does`, async () => {
      await open("index.html?step=goal", fresh);
      await wk.evaluate((n) => [...document.querySelectorAll("button")].find((b) => (b.getAttribute("aria-label") ?? b.textContent) === n).focus(), name);
      await tap("Enter");
      await wk.waitFor(done, undefined, { what: `what ${name} does` });
    });
  }

  it("the day step takes 0730 typed into From, and Enter moves on with it", async () => {
    await open("index.html?step=day", fresh);
    await wk.waitFor((s) => document.querySelector(s), byLabel("From"));
    await clickHour(byLabel("From"));
    await typeKeys(["0", "7", "3", "0"]);
    await tap("Enter");
    assert.equal(await heading(), "Where should Pluvo live?");
    assert.equal((await calls("update_settings")).at(-1).settings.workStartMin, 450);
  });

  it("an empty name blocks Enter on the meet step", async () => {
    await open("index.html?step=meet", fresh);
    await wk.waitFor(() => document.activeElement?.getAttribute("aria-label") === "Name");
    // The name starts selected: one Backspace empties it.
    await tap("Backspace");
    assert.equal(await wk.evaluate((s) => document.querySelector(s).value, byLabel("Name")), "");
    await tap("Enter");
    assert.equal(await heading(), "Meet Pluvo.");
    assert.equal(await wk.evaluate(() => document.querySelector(".flow-actions .btn").disabled), true);
    await type("Fizz");
    await tap("Enter");
    assert.equal(await heading(), "A goal you'll actually hit.");
    assert.equal((await calls("update_settings")).at(-1).settings.petName, "Fizz");
  });

  it("the shortcut recorder keeps Enter and Escape while recording", async () => {
    await open("index.html?step=keys", fresh);
    const button = ".recorder-row .btn";
    await startRecording();
    await tap("Escape");
    assert.equal(await text(button), "Change");
    assert.equal(await heading(), "Add a drink from anywhere.");
    await startRecording();
    await tap("Enter");
    assert.equal(await text(".recorder-message"), "Use a letter, a number or F1 to F12.");
    assert.equal(await heading(), "Add a drink from anywhere.");
    await wk.chord("ControlLeft+AltLeft+KeyK");
    await waitText(".recorder-message", "Saved. Try it anywhere.");
    // Enter on the focused "Change" is the button's: it records again, and Escape stops that.
    await tap("Enter");
    await waitText(button, "Cancel");
    await tap("Escape");
    await waitText(button, "Change");
    assert.equal(await heading(), "Add a drink from anywhere.");
    // Enter anywhere else finishes.
    await click("h1");
    await tap("Enter");
    await wk.waitFor(() => window.__fakeCore.state.settings.onboarded === true);
    assert.equal((await calls("update_settings")).at(-1).settings.shortcut, "Control+Alt+KeyK");
  });
});
