// The cases where WebKitGTK and Chromium differ, in WebKitGTK with real X11
// input: keys, the pointer, the policy, fonts and SVG rendering.
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";
import { promisify } from "node:util";
import { BASE_SNAPSHOT, WEB } from "../browser/harness.mjs";
import { startWebKit } from "./harness.mjs";

const KEY_TABLE = JSON.parse(readFileSync(join(WEB, "test", "fixtures", "webkitgtk-keys.json"), "utf8"));

let wk;
let checkProblems = false;
before(async () => {
  wk = await startWebKit();
});
after(async () => {
  await wk?.stop();
});
afterEach(async () => {
  if (!checkProblems) return;
  checkProblems = false;
  assert.deepEqual(await wk.problems(), [], "the page broke its policy or logged an error");
});

const open = async (file, options) => {
  await wk.open(file, options);
  checkProblems = true;
};
/** Starts the recorder with a real click; a person presses keys once it offers "Cancel". */
const startRecording = async () => {
  await wk.click(".recorder-row .btn");
  await wk.waitFor(() => document.querySelector(".recorder-row .btn").textContent === "Cancel", undefined, { what: "the recorder to record" });
};
const recorderView = () =>
  wk.evaluate(() => ({
    keys: [...document.querySelectorAll(".recorder-keys kbd")].map((k) => k.textContent),
    message: document.querySelector(".recorder-message").textContent,
    button: document.querySelector(".recorder-row .btn").textContent,
    saved: window.__fakeCore.calls.filter((c) => c.cmd === "set_shortcut").map((c) => c.args.keys),
    stored: window.__fakeCore.state.settings.shortcut,
  }));

describe("the shortcut recorder with real key presses", () => {
  for (const c of KEY_TABLE.cases) {
    it(`${c.name}: ${c.saves ? `saves ${c.saves}` : c.message || "shows no keys after"}`, async () => {
      await open("probe.html?view=recorder", { site: "probe" });
      await wk.layout(c.layout);
      await startRecording();
      const events = await wk.keys(c.press);
      assert.deepEqual(
        events,
        c.events,
        "WebKitGTK sends other key events than the unit tests replay: run `npm run record:webkit-keys` and check the recorder against the new ones",
      );
      const view = await recorderView();
      assert.deepEqual(view.saved, c.saves ? [c.saves] : []);
      assert.equal(view.stored, c.saves ?? BASE_SNAPSHOT.settings.shortcut);
      assert.equal(view.message, c.message);
      assert.deepEqual(view.keys, c.keys);
      assert.equal(view.button, c.saves ? "Change" : "Cancel");
    });
  }

  it("Enter is no shortcut key and Escape stops recording", async () => {
    await open("probe.html?view=recorder", { site: "probe" });
    await wk.layout("us");
    await startRecording();
    await wk.keys([["tap", "Enter"]]);
    assert.equal((await recorderView()).message, "Use a letter, a number or F1 to F12.");
    await wk.keys([["tap", "Escape"]]);
    const view = await recorderView();
    assert.equal(view.button, "Change");
    assert.deepEqual(view.keys, ["Ctrl", "Alt", "W"]);
    assert.deepEqual(view.saved, []);
  });

  it("keys 1 to 3 type into a text field; outside it they and Ctrl+1 to 4 reach the page by their codes", async () => {
    await open("probe.html?view=recorder", { site: "probe" });
    await wk.layout("us");
    await wk.click("input");
    await wk.focused("input");
    await wk.keys([["tap", "Digit1"], ["tap", "Digit2"], ["tap", "Digit3"]]);
    assert.equal(await wk.evaluate(() => document.querySelector("input").value), "123");
    await wk.click("main");
    const events = await wk.keys([["tap", "Digit1"], ["tap", "Digit3"]]);
    assert.deepEqual(
      events.filter((e) => e.type === "keydown").map((e) => [e.code, e.key]),
      [["Digit1", "1"], ["Digit3", "3"]],
    );
    assert.equal(await wk.evaluate(() => document.activeElement === document.querySelector("input")), false);
    // Ctrl+1 to Ctrl+4 reach the page too, with their flag, before the browser takes any.
    const ctrl = [];
    for (const d of ["Digit1", "Digit2", "Digit3", "Digit4"]) ctrl.push(...(await wk.chord(`ControlLeft+${d}`)));
    assert.deepEqual(
      ctrl.filter((e) => e.type === "keydown" && e.code.startsWith("Digit")).map((e) => [e.code, e.ctrlKey]),
      [["Digit1", true], ["Digit2", true], ["Digit3", true], ["Digit4", true]],
    );
  });
});

describe("the pointer in WebKitGTK", () => {
  it("starts a window drag on a primary press on the drag region itself only", async () => {
    await open("probe.html?view=recorder", { site: "probe" });
    const shell = () => wk.evaluate(() => window.__fakeCore.shell);
    await wk.click("header", { button: 3 });
    await wk.click("header .label");
    assert.deepEqual(await shell(), []);
    const downs = await wk.evaluate(() => window.__pointer.downs);
    assert.deepEqual(downs, [{ button: 2, target: "header" }, { button: 0, target: "span" }]);
    const moves = await wk.evaluate(() => window.__pointer.moves);
    await wk.drag("header", 60, 20);
    assert.deepEqual(await shell(), ["start_drag"]);
    assert.ok((await wk.evaluate(() => window.__pointer.moves)) > moves + 4, "the drag's moves reach the page");
  });
});

describe("the pages under the program's policy in WebKitGTK", () => {
  it("runs the hashed scripts of index.html and blocks an unlisted inline script", async () => {
    await open("index.html");
    await wk.waitFor(() => document.querySelector('svg[role="img"][aria-label="Pluvo is idle"]'), undefined, {
      what: "the page's character",
    });
    const ran = await wk.evaluate(() => {
      window.__ran = false;
      const s = document.createElement("script");
      s.textContent = "window.__ran = true";
      document.head.append(s);
      return new Promise((r) => setTimeout(() => r(window.__ran), 50));
    });
    assert.equal(ran, false);
    await wk.waitFor(() => window.__fakeCore.violations.length > 0, undefined, { what: "the violation report" });
    const found = await wk.problems();
    assert.ok(found.length > 0 && found.every((p) => p.startsWith("script-src")), found.join("\n"));
    checkProblems = false;
  });

  it("draws text in the embedded Fredoka", async () => {
    await open("probe.html?view=mascot&mood=happy", { site: "probe" });
    const loaded = await wk.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === "loaded").map((f) => `${f.family.replaceAll('"', "")} ${f.weight}`);
    });
    assert.ok(loaded.includes("Fredoka 600"), loaded.join(", "));
  });
});

describe("the character in WebKitGTK", () => {
  it("wears the five-point crown (screenshot in test-results/webkit/)", async () => {
    await open("probe.html?view=mascot&mood=happy&hat=crown", { site: "probe" });
    const box = await wk.evaluate(() => {
      const b = document.querySelector(".m-hat").getBoundingClientRect();
      return { w: b.width, h: b.height };
    });
    assert.ok(box.w > 50 && box.h > 30, JSON.stringify(box));
    await wk.screenshot("mascot-crown.png", "svg.mascot");
  });

  it("keeps each celebrating sparkle within 2 view-box units of where it is drawn through the whole twinkle", async () => {
    await open("probe.html?view=mascot&mood=celebrating", { site: "probe" });
    const samples = await wk.evaluate(() => {
      const svg = document.querySelector("svg.mascot");
      const animations = document.getAnimations();
      for (const a of animations) a.pause();
      // The jump moves the whole figure; it stays at its start so only the twinkle shows.
      for (const a of animations) if (a.animationName !== "m-twinkle") a.currentTime = 0;
      const twinkles = animations.filter((a) => a.animationName === "m-twinkle");
      const end = Math.max(...twinkles.map((a) => a.effect.getComputedTiming().endTime));
      const sparkles = [...svg.querySelectorAll(".m-sparkle")];
      const drawn = sparkles.map((p) => {
        const b = p.getBBox();
        return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
      });
      const out = [];
      for (let t = 0; t <= end; t += 25) {
        for (const a of twinkles) a.currentTime = t;
        const s = svg.getBoundingClientRect();
        const unit = 100 / s.width;
        sparkles.forEach((p, i) => {
          const b = p.getBoundingClientRect();
          out.push({
            t,
            i,
            dx: (b.left + b.width / 2 - s.left) * unit - drawn[i].x,
            dy: (b.top + b.height / 2 - s.top) * unit - drawn[i].y,
            w: b.width * unit,
          });
        });
      }
      return { count: twinkles.length, end, out };
    });
    assert.equal(samples.count, 4);
    assert.ok(samples.end >= 4900, `the twinkle runs ${samples.end} ms`);
    for (let i = 0; i < 4; i++) {
      const widths = samples.out.filter((s) => s.i === i && s.w > 0).map((s) => s.w);
      assert.ok(Math.max(...widths) / Math.min(...widths) > 2, `sparkle ${i} twinkles`);
    }
    const far = samples.out.filter((s) => s.w > 0 && Math.hypot(s.dx, s.dy) > 2);
    assert.deepEqual(far.slice(0, 3), [], `${far.length} samples stray more than 2 units`);
  });

  it("celebrates with sparkles beside the body (screenshot in test-results/webkit/)", async () => {
    await open("probe.html?view=mascot&mood=celebrating", { site: "probe" });
    // Where each sparkle's centre and the body fall in the screenshot of <main>, in its pixels.
    const drawn = await wk.evaluate(() => {
      for (const a of document.getAnimations()) {
        a.pause();
        a.currentTime = a.animationName === "m-twinkle" ? 850 : 0;
      }
      const k = window.devicePixelRatio;
      const m = document.querySelector("main").getBoundingClientRect();
      const body = document.querySelector(".mascot .m-body > path").getBoundingClientRect(); // the glass
      return {
        body: { left: (body.left - m.left) * k, right: (body.right - m.left) * k },
        sparkles: [...document.querySelectorAll(".mascot .m-sparkle")].map((p) => {
          const b = p.getBoundingClientRect();
          return { x: Math.round((b.left + b.width / 2 - m.left) * k), y: Math.round((b.top + b.height / 2 - m.top) * k) };
        }),
      };
    });
    await wk.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    const path = await wk.screenshot("mascot-celebrating.png", "main");
    assert.equal(drawn.sparkles.length, 4);
    for (const { x } of drawn.sparkles) {
      assert.ok(x < drawn.body.left || x > drawn.body.right, `a sparkle at x ${x} overlaps the body (${JSON.stringify(drawn.body)})`);
    }
    // Each centre shows the sparkles' yellow (#ffd45c, partly see-through mid-twinkle) on the dark page.
    const format = drawn.sparkles
      .map(({ x, y }) => ["r", "g", "b"].map((c) => `%[fx:int(255*p{${x},${y}}.${c})]`).join(","))
      .join(" ");
    const { stdout } = await promisify(execFile)("convert", [path, "-format", format, "info:"]);
    stdout
      .trim()
      .split(" ")
      .forEach((rgb, i) => {
        const [r, g, b] = rgb.split(",").map(Number);
        assert.ok(r - b > 60 && g - b > 40, `sparkle ${i} at ${JSON.stringify(drawn.sparkles[i])} shows rgb(${rgb}), not yellow`);
      });
  });
});
