// The built pages in WebKitGTK, the engine the program shows them in.
//
// startWebKit() starts, all of its own: an Xvfb (display chosen by -displayfd),
// Debian's WebKitWebDriver driving WebKitGTK's MiniBrowser (the automation is
// the test browser's, never the program's), and two servers with the
// program's content security policy: the real pages (web/dist) and the test
// pages of test/webkit/pages (built here into test-results/webkit-pages). Every
// HTML page first loads the fake core of ../browser/fake-core.mjs plus probes
// that log key events, pointer events, errors and policy violations.
//
//   const wk = await startWebKit();
//   await wk.open("index.html", { snapshot });           // a real page; { site: "probe" } for a test page;
//                                                        //   { init: fn } runs fn in the page before its scripts;
//                                                        //   { slow: {".css": 300} } holds files of a kind back (ms)
//   await wk.layout("de");                               // an X keyboard layout, e.g. one with AltGr
//   await wk.chord("ControlLeft+AltLeft+KeyK");          // real X11 key presses (XTest), released in reverse
//   await wk.keys([["down", "AltRight"], ["tap", "KeyW"], ["up", "AltRight"]]);
//   await wk.viewport(480, 182);                         // sizes the view, as the core sizes a companion's window
//                                                        //   (never narrower than MIN_VIEW_WIDTH)
//   await wk.click("button.btn");                        // real X11 pointer: press and release on an element,
//                                                        //   once what slides it in has ended (wk.still)
//   await wk.focused("input");                           // waits until the element has the focus: type after it
//   await wk.drag("header.top", 40, 0);                  // press, move by (dx, dy) in steps, release
//   await wk.click({ role: "radio", name: "Tea" });      // an element may also be given by role and accessible name
//   await wk.waitFor(() => window.__find({ name: "Later" }));  // the same lookup inside the page
//   const b = await wk.box(".pet");                      // an element's box in view pixels: {x, y, width, height, cx, cy}
//   await wk.mouse.move(b.cx, b.cy, { steps: 3 });       // the pointer alone, in view pixels; each step waits for the page
//   await wk.mouse.down(); await wk.mouse.up();          //   to see the event
//   await wk.evaluate((a) => document.title, arg);       // runs in the page; may return a promise
//   await wk.waitFor(() => window.__fakeCore.calls.length > 0);
//   await wk.screenshot("name.png", ".mascot");          // into test-results/webkit/, whole view without a selector
//   await wk.problems();                                 // errors and policy violations seen so far
//   wk.session                                           // the selenium-webdriver session, for the rest
//   await wk.stop();                                     //   (e.g. session.manage().window().setRect)
//
// Keys and the pointer go through the X server with xdotool (XTest), as a
// keyboard and a mouse do: WebDriver's own key actions are synthesised inside
// WebKit and do not show what X11 delivers (modifier state, AltGr, the Windows
// key). window.__keys holds every keydown and keyup the page saw, first of all
// its listeners: {type, code, key, ctrlKey, altKey, shiftKey, metaKey, states};
// window.__pointer the mouse moves seen and every press: downs [{button, target}].
// Each page opens with the pointer parked at the view's lower left corner,
// where the pages draw nothing.
import { spawn, execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, existsSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { Builder } from "selenium-webdriver";
import { installFakeCore } from "../browser/fake-core.mjs";
import { BASE_SNAPSHOT, DIST, SHOTS, WEB } from "../browser/harness.mjs";
import { startServer } from "../browser/server.mjs";
import { TEST_ZONE } from "../local-hour.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const PROBE_DIST = join(SHOTS, "webkit-pages");
export const WEBKIT_SHOTS = join(SHOTS, "webkit");
/** The narrowest view the test browser's window takes (its toolbar's minimum). */
export const MIN_VIEW_WIDTH = 290;
export const DRIVER = process.env.WEBKIT_WEBDRIVER ?? "/usr/bin/WebKitWebDriver";
export const MINIBROWSER =
  process.env.WEBKIT_MINIBROWSER ?? "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

const run = promisify(execFile);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** X keycodes (evdev) of the physical keys, by web key code. */
export const KEYCODES = {
  Escape: 9, Digit1: 10, Digit2: 11, Digit3: 12, Digit4: 13, Digit5: 14, Digit6: 15, Digit7: 16,
  Digit8: 17, Digit9: 18, Digit0: 19, Minus: 20, Equal: 21, Backspace: 22, Tab: 23,
  KeyQ: 24, KeyW: 25, KeyE: 26, KeyR: 27, KeyT: 28, KeyY: 29, KeyU: 30, KeyI: 31, KeyO: 32, KeyP: 33,
  BracketLeft: 34, BracketRight: 35, Enter: 36, ControlLeft: 37,
  KeyA: 38, KeyS: 39, KeyD: 40, KeyF: 41, KeyG: 42, KeyH: 43, KeyJ: 44, KeyK: 45, KeyL: 46,
  Semicolon: 47, Quote: 48, Backquote: 49, ShiftLeft: 50, Backslash: 51,
  KeyZ: 52, KeyX: 53, KeyC: 54, KeyV: 55, KeyB: 56, KeyN: 57, KeyM: 58, Comma: 59, Period: 60, Slash: 61,
  ShiftRight: 62, AltLeft: 64, Space: 65, F1: 67, F2: 68, F3: 69, F4: 70, F5: 71, F6: 72, F7: 73, F8: 74,
  F9: 75, F10: 76, F11: 95, F12: 96, ControlRight: 105, AltRight: 108, OSLeft: 133, OSRight: 134,
  Home: 110, ArrowUp: 111, ArrowLeft: 113, ArrowRight: 114, End: 115, ArrowDown: 116, Delete: 119,
};

/** Runs in the page before its scripts, after the fake core. Must stay self-contained. */
function installProbes() {
  const errors = [];
  window.__errors = errors;
  window.addEventListener("error", (e) => errors.push(`page: ${e.message}`));
  window.addEventListener("unhandledrejection", (e) => errors.push(`page: unhandled ${String(e.reason)}`));
  const origError = console.error;
  console.error = (...args) => {
    errors.push(`console: ${args.map(String).join(" ")}`);
    origError.apply(console, args);
  };
  const keys = [];
  window.__keys = keys;
  const mods = ["Control", "Alt", "AltGraph", "Shift", "Meta", "OS", "Super"];
  for (const type of ["keydown", "keyup"]) {
    window.addEventListener(
      type,
      (e) => {
        const states = mods.filter((m) => e.getModifierState(m));
        const { code, key, ctrlKey, altKey, shiftKey, metaKey } = e;
        keys.push({ type, code, key, ctrlKey, altKey, shiftKey, metaKey, states });
      },
      true,
    );
  }
  window.__pointer = { moves: 0, x: NaN, y: NaN, screenX: NaN, screenY: NaN, downs: [] };
  window.addEventListener(
    "mousedown",
    (e) => window.__pointer.downs.push({ button: e.button, target: e.target instanceof Element ? e.target.localName : "" }),
    true,
  );
  // An element by CSS selector, or by role and accessible name ({ name, role = "button" }).
  window.__find = (target) => {
    if (typeof target === "string") return document.querySelector(target);
    const { name, role = "button" } = target;
    const candidates = document.querySelectorAll(role === "button" ? 'button, [role="button"]' : `[role="${role}"]`);
    const nameOf = (el) => el.getAttribute("aria-label") ?? el.textContent.replace(/\s+/g, " ").trim();
    return [...candidates].find((el) => nameOf(el) === name) ?? null;
  };
  // The harness waits on pointer events: a page that cancels a press gets no mouse events after it.
  window.__pointer.seen = { pointermove: 0, pointerdown: 0, pointerup: 0 };
  for (const type of Object.keys(window.__pointer.seen)) window.addEventListener(type, () => window.__pointer.seen[type]++, true);
  window.addEventListener(
    "mousemove",
    (e) => Object.assign(window.__pointer, { moves: window.__pointer.moves + 1, x: e.clientX, y: e.clientY, screenX: e.screenX, screenY: e.screenY }),
    true,
  );
}

function freePort() {
  return new Promise((resolve, reject) => {
    const s = createServer();
    s.once("error", reject);
    s.listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

/** Xvfb on a display of its own choosing: it writes the number to the pipe once it accepts clients. */
function startXvfb() {
  return new Promise((resolve, reject) => {
    const x = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "1280x900x24", "-nolisten", "tcp"], {
      stdio: ["ignore", "ignore", "pipe", "pipe"],
    });
    let out = "";
    let err = "";
    x.stderr.on("data", (d) => (err += d));
    x.once("error", (e) => reject(new Error(`Xvfb could not start: ${e.message}`)));
    x.once("exit", (code) => reject(new Error(`Xvfb ended (${code}) before it took clients: ${err.slice(-400)}`)));
    x.stdio[3].on("data", (d) => {
      out += d;
      if (out.includes("\n")) resolve({ display: `:${out.trim()}`, process: x });
    });
  });
}

/** Builds the test pages with the same settings as the real ones. */
async function buildProbePages() {
  const { build } = await import("vite");
  await build({
    configFile: false,
    logLevel: "warn",
    root: join(here, "pages"),
    oxc: { jsx: { runtime: "automatic", importSource: "preact" } },
    build: {
      outDir: PROBE_DIST,
      emptyOutDir: true,
      target: "es2022",
      modulePreload: { polyfill: false },
      assetsInlineLimit: 0,
      rolldownOptions: { input: { probe: join(here, "pages", "probe.html") } },
    },
  });
}

export async function startWebKit() {
  for (const [what, path] of [
    ["WebKitWebDriver (Debian package webkit2gtk-driver)", DRIVER],
    ["WebKitGTK's MiniBrowser (Debian package libwebkit2gtk-4.1-0)", MINIBROWSER],
    ["the built pages (run `npm run build` first)", join(DIST, "index.html")],
  ]) {
    if (!existsSync(path)) throw new Error(`missing ${what}: ${path}`);
  }
  mkdirSync(WEBKIT_SHOTS, { recursive: true });
  await buildProbePages();

  const cleanups = [];
  const stop = async () => {
    for (const fn of cleanups.reverse()) {
      try {
        await fn();
      } catch {
        // keep stopping the rest
      }
    }
    cleanups.length = 0;
  };

  try {
    let preload = "";
    let delays = {};
    const servers = {
      dist: await startServer(DIST, { preload: () => preload, delays: () => delays }),
      probe: await startServer(PROBE_DIST, { preload: () => preload, delays: () => delays }),
    };
    cleanups.push(() => servers.dist.close(), () => servers.probe.close());

    const xvfb = await startXvfb();
    cleanups.push(() => xvfb.process.kill());
    const runtime = mkdtempSync(join(tmpdir(), "pluvo-webkit-"));
    cleanups.push(() => rmSync(runtime, { recursive: true, force: true }));
    // The test browser's toolbar, shrunk as far as GTK lets it, so that the
    // view can take the small sizes of the companion windows (the toolbar's
    // address entry still keeps the window at least MIN_VIEW_WIDTH wide).
    mkdirSync(join(runtime, ".config", "gtk-3.0"), { recursive: true });
    writeFileSync(
      join(runtime, ".config", "gtk-3.0", "gtk.css"),
      "button, entry, image { min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; font-size: 1px; }\n",
    );
    const env = {
      ...process.env,
      DISPLAY: xvfb.display,
      GDK_BACKEND: "x11",
      // No session bus, and none started on demand: the suite runs the same without one.
      DBUS_SESSION_BUS_ADDRESS: "disabled:",
      NO_AT_BRIDGE: "1",
      // At the tests' own hour, on any machine.
      TZ: TEST_ZONE,
      XDG_RUNTIME_DIR: runtime,
      HOME: runtime,
      // Layers painted on the CPU, as the program paints them where no GPU is: Skia's GPU worker
      // on Mesa's software rasterizer crashes the web process now and then, ending the session.
      WEBKIT_SKIA_ENABLE_CPU_RENDERING: process.env.WEBKIT_SKIA_ENABLE_CPU_RENDERING ?? "1",
    };
    delete env.WAYLAND_DISPLAY;
    const x = async (...args) => (await run("xdotool", args, { env })).stdout.trim();

    const port = await freePort();
    let driverLog = "";
    const driver = spawn(DRIVER, [`--port=${port}`], { env, stdio: ["ignore", "pipe", "pipe"] });
    driver.stdout.on("data", (d) => (driverLog += d));
    driver.stderr.on("data", (d) => (driverLog += d));
    cleanups.push(() => driver.kill());
    for (let i = 0; ; i++) {
      try {
        const r = await fetch(`http://127.0.0.1:${port}/status`);
        if (r.ok) break;
      } catch {
        // not listening yet
      }
      if (i > 100 || driver.exitCode !== null) throw new Error(`WebKitWebDriver did not start: ${driverLog.slice(-400)}`);
      await sleep(50);
    }

    const session = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: "MiniBrowser",
        "webkitgtk:browserOptions": { binary: MINIBROWSER, args: ["--automation"] },
      })
      .build();
    cleanups.push(() => session.quit());
    await session.manage().setTimeouts({ script: 30000, pageLoad: 30000 });
    const [win] = (await x("search", "--onlyvisible", "--class", "MiniBrowser")).split("\n");
    if (!win) throw new Error("no MiniBrowser window on the display");

    const evaluate = (fn, ...args) => session.executeScript(`return (${fn}).apply(null, arguments)`, ...args);

    // The ceiling only ends a wait for something that is not coming: a wait returns as soon as its
    // state holds. On a machine busy with other builds a page load or the delivery of one pointer
    // event has taken more than 5 s, so the ceiling is generous.
    async function waitFor(fn, arg, { timeout = 30000, what = String(fn) } = {}) {
      const end = Date.now() + timeout;
      for (;;) {
        const value = await evaluate(fn, arg);
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await sleep(25);
      }
    }

    /** Opens a page with a fresh fake core; resolves once its scripts ran. */
    async function open(file, { snapshot = BASE_SNAPSHOT, site = "dist", init, slow = {} } = {}) {
      delays = slow;
      preload = `(${installFakeCore})(${JSON.stringify({ snapshot, offlineAudio: false })});\n(${installProbes})();\n`;
      if (init) preload += `(${init})();\n`;
      await session.get(`${servers[site].url}/${file}`);
      await waitFor(() => document.readyState === "complete" && window.__fakeCore !== undefined);
      // The page shows itself once its fonts are in: a case acts on the layout a person sees.
      await waitFor(() => document.getElementById("root")?.style.opacity !== "0");
      await x("windowfocus", "--sync", win);
      view = await evaluate(() => ({ width: window.innerWidth, height: window.innerHeight }));
      await calibrated();
      await mouse.park();
    }

    /** Sends key events through the X server and waits until the page saw them all. */
    async function keys(steps) {
      const args = [];
      let events = 0;
      for (const [what, code] of steps) {
        const keycode = KEYCODES[code];
        if (keycode === undefined) throw new Error(`no X keycode for ${code}`);
        // xdotool reads a number as a keycode, except names of keys such as 9.
        const name = keycode < 10 ? "Escape" : String(keycode);
        if (what === "tap") {
          args.push("key", name);
          events += 2;
        } else {
          args.push(what === "down" ? "keydown" : "keyup", name);
          events += 1;
        }
      }
      const before = await evaluate(() => window.__keys.length);
      await x("windowfocus", "--sync", win);
      await x(...args);
      await waitFor((n) => window.__keys.length >= n, before + events, { what: `${events} key events` });
      // Let the page's own handlers render what the keys changed.
      await evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
      return evaluate((n) => window.__keys.slice(n), before);
    }

    /** Presses the keys in order and releases them in reverse, like a chord typed on a keyboard. */
    const chord = (combo) => {
      const codes = combo.split("+");
      return keys([...codes.map((c) => ["down", c]), ...codes.reverse().map((c) => ["up", c])]);
    };

    /** Sets the display's keyboard layout (setxkbmap), e.g. "de" for one with AltGr. */
    const layout = async (name) => {
      await run("setxkbmap", ["-display", xvfb.display, name], { env });
    };

    // Screen position of the view's (0, 0), from a real pointer move near the
    // window's lower left corner, where pages draw little: WebKitGTK gives
    // every mouse event its X root position (screenX, screenY) beside its
    // view position, so any one event tells the offset, even one still on its
    // way from an earlier move. Found again after the view is resized.
    let origin;
    // Where the X pointer is: xdotool's --sync waits for a move, and moving
    // to where the pointer already is never ends.
    const at = { x: NaN, y: NaN };
    let view = { width: 0, height: 0 };
    async function calibrated() {
      if (origin) return origin;
      const geo = Object.fromEntries(
        (await x("getwindowgeometry", "--shell", win)).split("\n").map((l) => l.split("=")),
      );
      const sx = Number(geo.X) + (at.x === Number(geo.X) + 4 ? 11 : 4);
      const sy = Number(geo.Y) + Number(geo.HEIGHT) - 4;
      const before = await evaluate(() => window.__pointer.moves);
      await moveScreen(sx, sy);
      await waitFor((n) => window.__pointer.moves > n, before, { what: "the pointer to reach the page" });
      const p = await evaluate(() => window.__pointer);
      origin = { x: p.screenX - p.x, y: p.screenY - p.y };
      if (origin.x !== Number(geo.X) || origin.y < Number(geo.Y) || origin.y >= Number(geo.Y) + Number(geo.HEIGHT)) {
        throw new Error(`the view's origin ${JSON.stringify(origin)} lies outside its window ${JSON.stringify(geo)}`);
      }
      return origin;
    }

    async function moveScreen(sx, sy) {
      if (sx === at.x && sy === at.y) return;
      await x("mousemove", "--sync", String(sx), String(sy));
      Object.assign(at, { x: sx, y: sy });
    }

    const inView = (px, py) => px >= 0 && py >= 0 && px < view.width && py < view.height;
    const counts = () => evaluate(() => ({ ...window.__pointer.seen }));
    /** Waits until the page has seen more `type` events than `before` had, and rendered after them. */
    async function seenMore(type, before) {
      await waitFor(([t, n]) => window.__pointer.seen[t] > n, [type, before[type]], { what: `a ${type} in the page` });
      await evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    }

    /** The pointer in view pixels; moves in steps, each one seen by the page while inside the view. */
    const mouse = {
      async move(px, py, { steps = 1 } = {}) {
        const o = await calibrated();
        const from = { x: at.x - o.x, y: at.y - o.y };
        for (let i = 1; i <= steps; i++) {
          const tx = Math.round(from.x + ((px - from.x) * i) / steps);
          const ty = Math.round(from.y + ((py - from.y) * i) / steps);
          if (o.x + tx === at.x && o.y + ty === at.y) continue;
          const before = await counts();
          await moveScreen(o.x + tx, o.y + ty);
          if (inView(tx, ty)) await seenMore("pointermove", before);
        }
      },
      async down(button = 1) {
        const before = await counts();
        await x("mousedown", String(button));
        await seenMore("pointerdown", before);
      },
      async up(button = 1) {
        const before = await counts();
        await x("mouseup", String(button));
        await seenMore("pointerup", before);
      },
      /** Back to the view's lower left corner, off what the pages draw. */
      park: () => mouse.move(3, view.height - 3),
    };

    /** An element's box in view pixels, with its centre (cx, cy). */
    async function box(target) {
      const r = await evaluate((t) => {
        const b = window.__find(t)?.getBoundingClientRect();
        return b ? { x: b.left, y: b.top, width: b.width, height: b.height } : null;
      }, target);
      if (!r) throw new Error(`no element ${JSON.stringify(target)}`);
      return { ...r, cx: Math.round(r.x + r.width / 2), cy: Math.round(r.y + r.height / 2) };
    }

    /**
     * Waits until the element stands where a person would aim at it: what slides or fades it
     * (or a box around it) in has ended. Endless animations do not count; they never end.
     */
    async function still(target) {
      const found = await evaluate((t) => {
        const el = window.__find(t);
        if (!el) return false;
        const moving = document
          .getAnimations()
          .filter((a) => a.playState === "running" && a.effect?.target?.contains(el) && a.effect.getComputedTiming().endTime !== Infinity);
        return Promise.all(moving.map((a) => a.finished.catch(() => undefined))).then(() => true);
      }, target);
      if (!found) throw new Error(`no element ${JSON.stringify(target)}`);
    }

    /** Waits until the element has the keyboard's focus: a person types once they see it there. */
    const focused = (target) =>
      waitFor((t) => { const el = window.__find(t); return el !== null && el === document.activeElement; }, target, {
        what: `${JSON.stringify(target)} to have the focus`,
      });

    async function click(target, { button = 1 } = {}) {
      await still(target);
      const b = await box(target);
      await mouse.move(b.cx, b.cy);
      await mouse.down(button);
      await mouse.up(button);
    }

    async function drag(target, dx, dy, { steps = 8 } = {}) {
      const b = await box(target);
      await mouse.move(b.cx, b.cy);
      await mouse.down();
      await mouse.move(b.cx + dx, b.cy + dy, { steps });
      await mouse.up();
    }

    /**
     * Sizes the view to width x height, or as close as the test browser's
     * window allows: never narrower than MIN_VIEW_WIDTH. Resolves to the size.
     */
    async function viewport(width, height) {
      const [ew, eh] = await evaluate(() => [window.outerWidth - window.innerWidth, window.outerHeight - window.innerHeight]);
      const w = Math.max(width, MIN_VIEW_WIDTH);
      await session.manage().window().setRect({ width: w + ew, height: height + eh });
      await waitFor(([vw, vh]) => window.innerWidth === vw && window.innerHeight === vh, [w, height], {
        what: `a view of ${w} x ${height}`,
      });
      view = { width: w, height };
      origin = undefined;
      await calibrated();
      await mouse.park();
      return view;
    }

    // WebKitGTK's element screenshots come out black under Xvfb; the view's
    // screenshot is right, so an element is cut out of it.
    async function screenshot(name, selector) {
      const path = join(WEBKIT_SHOTS, name);
      writeFileSync(path, Buffer.from(await session.takeScreenshot(), "base64"));
      if (selector) {
        const r = await evaluate((s) => {
          const b = window.__find(s)?.getBoundingClientRect();
          const k = window.devicePixelRatio;
          return b && [b.width, b.height, b.left, b.top].map((v) => Math.round(v * k));
        }, selector);
        if (!r) throw new Error(`no element ${selector}`);
        await run("convert", [path, "-crop", `${r[0]}x${r[1]}+${r[2]}+${r[3]}`, "+repage", path]);
      }
      return path;
    }

    const problems = () =>
      evaluate(() => [...(window.__errors ?? []), ...(window.__fakeCore?.violations ?? [])]);

    return { open, viewport, keys, chord, layout, click, drag, box, still, focused, mouse, evaluate, waitFor, screenshot, problems, stop, session, display: xvfb.display };
  } catch (e) {
    await stop();
    throw e;
  }
}
