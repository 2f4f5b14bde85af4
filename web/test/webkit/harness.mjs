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
//   await wk.open("index.html", { snapshot });           // a real page; { site: "probe" } for a test page
//   await wk.layout("de");                               // an X keyboard layout, e.g. one with AltGr
//   await wk.chord("ControlLeft+AltLeft+KeyK");          // real X11 key presses (XTest), released in reverse
//   await wk.keys([["down", "AltRight"], ["tap", "KeyW"], ["up", "AltRight"]]);
//   await wk.click("button.btn");                        // real X11 pointer: press and release on an element
//   await wk.drag("header.top", 40, 0);                  // press, move by (dx, dy) in steps, release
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

const here = dirname(fileURLToPath(import.meta.url));
export const PROBE_DIST = join(SHOTS, "webkit-pages");
export const WEBKIT_SHOTS = join(SHOTS, "webkit");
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
    const servers = {
      dist: await startServer(DIST, { preload: () => preload }),
      probe: await startServer(PROBE_DIST, { preload: () => preload }),
    };
    cleanups.push(() => servers.dist.close(), () => servers.probe.close());

    const xvfb = await startXvfb();
    cleanups.push(() => xvfb.process.kill());
    const runtime = mkdtempSync(join(tmpdir(), "pluvo-webkit-"));
    cleanups.push(() => rmSync(runtime, { recursive: true, force: true }));
    const env = {
      ...process.env,
      DISPLAY: xvfb.display,
      GDK_BACKEND: "x11",
      // No session bus, and none started on demand: the suite runs the same without one.
      DBUS_SESSION_BUS_ADDRESS: "disabled:",
      NO_AT_BRIDGE: "1",
      XDG_RUNTIME_DIR: runtime,
      HOME: runtime,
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
    await session.manage().setTimeouts({ script: 10000, pageLoad: 10000 });
    const [win] = (await x("search", "--onlyvisible", "--class", "MiniBrowser")).split("\n");
    if (!win) throw new Error("no MiniBrowser window on the display");

    const evaluate = (fn, ...args) => session.executeScript(`return (${fn}).apply(null, arguments)`, ...args);

    async function waitFor(fn, arg, { timeout = 5000, what = String(fn) } = {}) {
      const end = Date.now() + timeout;
      for (;;) {
        const value = await evaluate(fn, arg);
        if (value) return value;
        if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
        await sleep(25);
      }
    }

    /** Opens a page with a fresh fake core; resolves once its scripts ran. */
    async function open(file, { snapshot = BASE_SNAPSHOT, site = "dist" } = {}) {
      preload = `(${installFakeCore})(${JSON.stringify({ snapshot, offlineAudio: false })});\n(${installProbes})();\n`;
      await session.get(`${servers[site].url}/${file}`);
      await waitFor(() => document.readyState === "complete" && window.__fakeCore !== undefined);
      await x("windowfocus", "--sync", win);
      await calibrated();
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

    // Screen position of the view's (0, 0): found once by moving the real
    // pointer near the window's lower left corner, where pages draw little,
    // and reading where the page saw it.
    let origin;
    async function calibrated() {
      if (origin) return origin;
      const geo = Object.fromEntries(
        (await x("getwindowgeometry", "--shell", win)).split("\n").map((l) => l.split("=")),
      );
      const sx = Number(geo.X) + 4;
      const sy = Number(geo.Y) + Number(geo.HEIGHT) - 4;
      for (const dx of [0, 7]) {
        const before = await evaluate(() => window.__pointer.moves);
        await x("mousemove", "--sync", String(sx + dx), String(sy));
        await waitFor((n) => window.__pointer.moves > n, before, { what: "the pointer to reach the page" });
      }
      const p = await evaluate(() => window.__pointer);
      origin = { x: sx + 7 - p.x, y: sy - p.y };
      return origin;
    }

    /** Screen point of an element's centre. */
    async function centre(selector) {
      const r = await evaluate((s) => {
        const el = document.querySelector(s);
        if (!el) return null;
        const b = el.getBoundingClientRect();
        return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
      }, selector);
      if (!r) throw new Error(`no element ${selector}`);
      const o = await calibrated();
      return { x: Math.round(o.x + r.x), y: Math.round(o.y + r.y) };
    }

    // xdotool's --sync waits for the pointer to move, some 15 s in vain when
    // it is already there (a second click on the same spot).
    async function pointTo(px, py) {
      const at = Object.fromEntries((await x("getmouselocation", "--shell")).split("\n").map((l) => l.split("=")));
      if (Number(at.X) !== px || Number(at.Y) !== py) await x("mousemove", "--sync", String(px), String(py));
    }

    async function click(selector, { button = 1 } = {}) {
      const p = await centre(selector);
      await pointTo(p.x, p.y);
      await x("click", String(button));
      await evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    }

    async function drag(selector, dx, dy, { steps = 8 } = {}) {
      const p = await centre(selector);
      await pointTo(p.x, p.y);
      await x("mousedown", "1");
      for (let i = 1; i <= steps; i++) {
        await pointTo(Math.round(p.x + (dx * i) / steps), Math.round(p.y + (dy * i) / steps));
      }
      await x("mouseup", "1");
      await evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
    }

    // WebKitGTK's element screenshots come out black under Xvfb; the view's
    // screenshot is right, so an element is cut out of it.
    async function screenshot(name, selector) {
      const path = join(WEBKIT_SHOTS, name);
      writeFileSync(path, Buffer.from(await session.takeScreenshot(), "base64"));
      if (selector) {
        const r = await evaluate((s) => {
          const b = document.querySelector(s)?.getBoundingClientRect();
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

    return { open, keys, chord, layout, click, drag, evaluate, waitFor, screenshot, problems, stop, session, display: xvfb.display };
  } catch (e) {
    await stop();
    throw e;
  }
}
