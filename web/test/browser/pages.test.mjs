import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";
import { SHOTS, snapshotWith, startHarness } from "./harness.mjs";

let h;
let current;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

/** Opens a page and remembers it, so every test ends by checking it for problems. */
async function open(file, options) {
  current = await h.open(file, options);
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

const core = (page, fn, arg) => page.evaluate(fn, arg);
/** Resolves once the page has had the answer of its n-th call of cmd and rendered after it. */
const settled = async (page, cmd, n = 1) => {
  await page.waitForFunction(([c, k]) => window.__fakeCore.settled.filter((x) => x === c).length >= k, [cmd, n]);
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0))));
};
const calls = (page) => core(page, () => window.__fakeCore.calls);
const emit = (page, name, payload) =>
  core(page, ([n, p]) => window.__fakeCore.emit(n, p), [name, payload]);

describe("pages under the program's policy", () => {
  for (const [file, first] of [
    ["index.html", "get_state"],
    ["island.html", "get_state"],
    ["pet.html", "get_state"],
  ]) {
    it(`${file} loads its hashed scripts, fetches the snapshot and draws the character`, async () => {
      const { page, response } = await open(file);
      const csp = response.headers()["content-security-policy"];
      assert.match(csp, /script-src 'self'( 'sha256-[A-Za-z0-9+/]+=*'){4,}$/);
      await page.getByRole("img", { name: "Pluvo is idle" }).first().waitFor();
      assert.equal((await calls(page))[0].cmd, first);
      const inline = await page.evaluate(() => [...document.scripts].filter((s) => !s.src).length);
      assert.equal(inline, 0);
    });
  }

  it("gives the dashboard's one inline style a fresh nonce that the policy admits", async () => {
    const { page, response } = await open("index.html");
    const nonce = /'nonce-(\d+)'/.exec(response.headers()["content-security-policy"])[1];
    assert.equal(await page.evaluate(() => document.querySelector("style").nonce), nonce);
    const bg = await page.evaluate(() => getComputedStyle(document.body).backgroundColor);
    assert.equal(bg, "rgb(11, 13, 16)");
  });

  it("draws text in Inter, Nunito and Fredoka from the embedded files", async () => {
    const { page } = await open("index.html");
    await page.getByRole("img").first().waitFor();
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === "loaded").map((f) => `${f.family.replaceAll('"', "")} ${f.weight}`).sort();
    });
    assert.deepEqual(loaded, ["Fredoka 600", "Inter 400", "Inter 600", "Nunito 800"]);
  });

  it("reports a policy violation, so a page that breaks the policy fails its test", async () => {
    const { page, problems } = await open("index.html");
    await page.getByRole("img").first().waitFor();
    const ran = await page.evaluate(() => {
      window.__ran = false;
      const s = document.createElement("script");
      s.textContent = "window.__ran = true";
      document.head.append(s);
      const st = document.createElement("style");
      st.textContent = "body{color:red}";
      document.head.append(st);
      return new Promise((r) => setTimeout(() => r(window.__ran), 50));
    });
    assert.equal(ran, false);
    const found = await problems();
    assert.ok(found.some((p) => p.startsWith("script-src")), found.join("\n"));
    assert.ok(found.some((p) => p.startsWith("style-src")), found.join("\n"));
    await page.evaluate(() => (window.__fakeCore.violations.length = 0));
    current = undefined;
    await page.close();
  });
});

describe("bridge against the fake core", () => {
  it("keeps a snapshot pushed while the first get_state is in flight", async () => {
    const { page } = await open("index.html", {
      before: (p) => p.addInitScript(() => (window.__fakeCore.latency.get_state = 400)),
    });
    await page.waitForFunction(() => typeof window.__pluvoEvent === "function" && window.__fakeCore.calls.length > 0);
    await core(page, () => {
      const s = structuredClone(window.__fakeCore.state);
      s.intakeMl = 900;
      window.__fakeCore.emit("pluvo:state", s);
    });
    await page.getByText("900", { exact: true }).waitFor();
    await settled(page, "get_state");
    assert.equal(await page.getByText("900", { exact: true }).count(), 1);
  });

  it("sends a drink of the chosen kind and redraws from the core's next snapshot", async () => {
    const { page } = await open("index.html");
    await page.getByRole("button", { name: "Water" }).click();
    await page.getByRole("menuitemradio", { name: "Tea" }).click();
    await page.getByRole("button", { name: "+500 ml" }).click();
    await page.getByText("of 1.5 L · 67%").waitFor();
    // The page then asks the core to say the drink.
    const sent = (await calls(page)).filter((c) => c.cmd !== "announce");
    assert.deepEqual(sent.at(-1), { cmd: "log_drink", args: { ml: 500, kind: "tea", source: "dashboard" } });
  });

  it("shows no error when a command fails or answers late", async () => {
    const { page } = await open("island.html");
    await page.getByRole("img").first().waitFor();
    await emit(page, "pluvo:hover", true);
    await core(page, () => {
      window.__fakeCore.fail.log_drink = "the store is busy";
      window.__fakeCore.latency["*"] = 200;
    });
    await page.getByRole("button", { name: "Cheers! Add 150 ml of water" }).click();
    await settled(page, "log_drink");
    assert.equal((await calls(page)).at(-1).cmd, "log_drink");
    assert.equal(await page.locator(".isl-content.in .isl-amount-num").textContent(), "500");
  });

  it("sends a glass of 1800 over a stored 1500 and shows the 1500 the core keeps", async () => {
    const { page } = await open("index.html#settings/drinks", { snapshot: snapshotWith({}, { glasses: [150, 250, 1500] }) });
    const glass = page.getByLabel("Glass 3");
    await glass.fill("1800");
    await glass.press("Enter");
    await settled(page, "update_settings");
    assert.equal(await glass.inputValue(), "1500");
    const sent = (await calls(page)).filter((c) => c.cmd === "update_settings");
    assert.deepEqual(sent.map((c) => c.args.settings.glasses), [[150, 250, 1800]]);
  });

  it("sends a glass the core accepts, as the whole settings record", async () => {
    const { page } = await open("index.html#settings/drinks");
    const glass = page.getByLabel("Glass 1");
    await glass.fill("2000");
    await glass.press("Tab");
    await settled(page, "update_settings");
    assert.equal(await core(page, () => window.__fakeCore.state.settings.glasses[0]), 1500);
    assert.equal(await glass.inputValue(), "1500");
    const [sent] = (await calls(page)).filter((c) => c.cmd === "update_settings");
    assert.equal(Object.keys(sent.args.settings).length, 30);
  });

  it("records a shortcut and words the core's refusal", async () => {
    const { page } = await open("index.html#settings/drinks");
    await core(page, () => window.__fakeCore.taken.push("Control+Alt+KeyP"));
    await page.getByRole("button", { name: "Change" }).click();
    await page.getByRole("button", { name: "Cancel" }).waitFor();
    await page.keyboard.press("Tab");
    await page.getByText("Use a letter, a number or F1 to F12.").waitFor();
    await page.keyboard.press("Control+Alt+KeyP");
    await page.getByText("Another app already uses that. Try another.").waitFor();
    await page.getByRole("button", { name: "Change" }).click();
    await page.getByRole("button", { name: "Cancel" }).waitFor();
    await page.keyboard.press("Control+F9");
    await page.getByText("Saved. Try it anywhere.").waitFor();
    assert.equal(await core(page, () => window.__fakeCore.state.settings.shortcut), "Control+F9");
    await page.getByRole("button", { name: "Reset" }).waitFor();
  });

  it("starts a window drag on a primary press on a drag region only", async () => {
    const { page } = await open("index.html");
    await page.locator(".pane-drag").click({ button: "right" });
    await page.locator(".stage").getByRole("img").click();
    await page.locator(".pane-drag").click();
    assert.deepEqual(await core(page, () => window.__fakeCore.shell), ["start_drag"]);
  });

  it("island.html answers every event its subscriptions carry", async () => {
    const { page } = await open("island.html");
    const island = page.getByTestId("island");
    await island.waitFor();
    await emit(page, "pluvo:near", true);
    await page.waitForFunction(() => document.querySelector(".isl").getBoundingClientRect().height === 6);
    await emit(page, "pluvo:near", false);
    await page.waitForFunction(() => document.querySelector(".isl").getBoundingClientRect().height > 6);
    await emit(page, "pluvo:hotkey", null);
    await page.getByText("Ctrl + Alt + W again adds 150 ml").waitFor();
    await emit(page, "pluvo:carry", { x: 412.5, y: 3, side: "left" });
    await page.locator(".isl-mark-left.on").waitFor();
    assert.equal(await island.count(), 0);
    await emit(page, "pluvo:carry", null);
    await island.waitFor();
    await page.waitForFunction(() => window.__fakeCore.calls.at(-1).args.mode === "collapsed");
    await emit(page, "pluvo:hover", true);
    await page.getByRole("button", { name: "Open Pluvo" }).waitFor();
    await emit(page, "pluvo:hover", false);
    await page.getByRole("button", { name: "Open Pluvo" }).waitFor({ state: "detached" });
    await emit(page, "pluvo:demo", "expanded");
    await page.getByRole("button", { name: "Open Pluvo" }).waitFor();
    await page.waitForFunction(() => document.querySelector(".isl").getBoundingClientRect().height === 170);
  });

  it("pet.html answers every event its subscriptions carry", async () => {
    const { page } = await open("pet.html");
    await page.getByRole("img").waitFor();
    await emit(page, "pluvo:pose", { act: "sleep", dir: -1, px: 0 });
    await page.getByRole("img", { name: "Pluvo is sleepy" }).waitFor();
    await emit(page, "pluvo:edge", { side: "bottom", near: 0.35, dock: true });
    await emit(page, "pluvo:pet-carry", { x: 100, y: 200, near: 0.42 });
    await page.locator(".pet-glow.at-bottom.flare").waitFor();
    const box = await page.getByTestId("pet").boundingBox();
    assert.deepEqual([box.x, Math.round(box.y + box.height)], [100 - 44, Math.round(200 + 0.42 * 18)]);
    await emit(page, "pluvo:pet-carry", null);
    await page.locator(".pet.carried").waitFor({ state: "detached" });
    await emit(page, "pluvo:edge", { side: null, near: 0, dock: false });
    await emit(page, "pluvo:dock", { edge: "right", along: 112 });
    await emit(page, "pluvo:pose", { act: "tucked", dir: 1, px: 0 });
    const pill = page.getByRole("button", { name: "Add a drink. 500 ml of 1.5 L today. Drag to move." });
    const at = await pill.boundingBox();
    assert.equal(Math.round(at.y + at.height / 2), 112);
    await emit(page, "pluvo:pose", { act: "handle", dir: 1, px: 0 });
    await emit(page, "pluvo:handle", { x: 10, y: 20, edge: "top", along: 640 });
    await page.locator(".peek-rail-top.on").waitFor();
    const ghost = await page.locator(".peek-ghost").boundingBox();
    assert.equal(ghost.x + ghost.width / 2, 640);
  });

  it("the pet asks for its pose on load and holds out the cup with its reminder bubble", async () => {
    const { page } = await open("pet.html");
    await page.waitForFunction(() => window.__fakeCore.calls.some((c) => c.cmd === "pet_sync"));
    await emit(page, "pluvo:peek", { level: 1, bubble: true, side: false, test: false, hello: false });
    await emit(page, "pluvo:pose", { act: "offer", dir: 1, px: 0 });
    await page.locator(".mascot .m-cup").waitFor();
    await page.getByRole("button", { name: "Later" }).waitFor();
  });

  it("a reminder peek shows a nudge on the island", async () => {
    const { page } = await open("island.html");
    await page.getByRole("img").waitFor();
    await emit(page, "pluvo:peek", { level: 3, bubble: false, side: false, test: true, hello: false });
    await page.getByText(/last nudge|stop asking/).waitFor();
  });
});

describe("sounds", () => {
  /** RMS of the rendered samples between two times, in seconds. */
  const rms = (samples, rate, from, to) => {
    let sum = 0;
    const a = Math.floor(from * rate);
    const b = Math.floor(to * rate);
    for (let i = a; i < b; i++) sum += samples[i] * samples[i];
    return Math.sqrt(sum / (b - a));
  };
  /** Frequency estimate from upward zero crossings. */
  const pitch = (samples, rate, from, to) => {
    let n = 0;
    for (let i = Math.floor(from * rate) + 1; i < Math.floor(to * rate); i++) if (samples[i - 1] < 0 && samples[i] >= 0) n++;
    return n / (to - from);
  };

  it("the dashboard's drink chirp has energy where its three notes are and silence after", async () => {
    const { page } = await open("index.html", { offlineAudio: true, snapshot: snapshotWith({}, { sounds: true }) });
    await page.getByRole("button", { name: "+250 ml" }).click();
    await page.waitForFunction(() => window.__audioContexts?.[0]?.oscillators === 3);
    const { samples, rate } = await page.evaluate(async () => {
      const ctx = window.__audioContexts[0];
      const buf = await ctx.startRendering();
      return { samples: Array.from(buf.getChannelData(0)), rate: buf.sampleRate };
    });
    // Notes start 20 ms ahead: 260→520 Hz at 0.02 s, 320→700 at 0.10 s, 420→980 at 0.18 s (0.12 s long).
    assert.ok(rms(samples, rate, 0, 0.018) < 1e-4, "silent before the first note");
    for (const [from, to] of [
      [0.03, 0.09],
      [0.12, 0.17],
      [0.2, 0.28],
    ]) {
      assert.ok(rms(samples, rate, from, to) > 0.01, `energy between ${from} and ${to} s`);
    }
    assert.ok(rms(samples, rate, 0.35, 0.9) < 1e-4, "silent after the last note");
    const first = pitch(samples, rate, 0.04, 0.09);
    const last = pitch(samples, rate, 0.2, 0.28);
    assert.ok(first > 260 && first < 560, `first note near 260-520 Hz, got ${first}`);
    assert.ok(last > 420 && last < 1000 && last > first, `last note near 420-980 Hz, got ${last}`);
  });

  it("the island stays silent during a call, even for a click on the character", async () => {
    const { page } = await open("island.html", { offlineAudio: true, snapshot: snapshotWith({ quiet: "call" }, { sounds: true }) });
    await page.getByRole("img").waitFor();
    await emit(page, "pluvo:hover", true);
    await page.getByRole("img").click();
    await page.getByRole("img", { name: "Pluvo is poked" }).waitFor();
    assert.equal(await page.evaluate(() => (window.__audioContexts ?? []).length), 0);
  });
});

describe("the character", () => {
  const MOODS = ["idle", "thirsty", "drinking", "happy", "sleepy", "celebrating"];

  it("draws every mood differently (screenshots in test-results/)", async () => {
    const { page } = await open("index.html", { reducedMotion: "reduce", snapshot: snapshotWith({ progress: 0.55 }) });
    const mascot = page.locator(".stage .mascot");
    const shots = new Map();
    for (const mood of MOODS) {
      await core(page, (m) => {
        window.__fakeCore.state.mood = m;
        window.__fakeCore.emit("pluvo:state", window.__fakeCore.state);
      }, mood);
      await page.locator(`.stage [aria-label="Pluvo is ${mood}"]`).waitFor();
      const png = await mascot.screenshot({ animations: "disabled" });
      writeFileSync(join(SHOTS, `mascot-${mood}.png`), png);
      shots.set(mood, png.toString("base64"));
    }
    await mascot.click();
    await page.locator('.stage [aria-label="Pluvo is poked"]').waitFor();
    const poked = await mascot.screenshot({ animations: "disabled" });
    writeFileSync(join(SHOTS, "mascot-poked.png"), poked);
    shots.set("poked", poked.toString("base64"));
    assert.equal(new Set(shots.values()).size, MOODS.length + 1);
  });

  it("wears each hat and skin (screenshots in test-results/)", async () => {
    const { page } = await open("index.html", { reducedMotion: "reduce", snapshot: snapshotWith({ progress: 0.8 }) });
    const hats = ["beanie", "cap", "bow", "headphones", "party", "crown"];
    const skins = ["berry", "matcha", "lemon", "grape", "cola", "classic"];
    for (let i = 0; i < hats.length; i++) {
      await core(page, ([hat, skin]) => {
        Object.assign(window.__fakeCore.state.settings, { hat, skin });
        window.__fakeCore.emit("pluvo:state", window.__fakeCore.state);
      }, [hats[i], skins[i]]);
      await page.locator(".stage .m-hat").waitFor();
      writeFileSync(join(SHOTS, `mascot-hat-${hats[i]}-${skins[i]}.png`), await page.locator(".stage .mascot").screenshot({ animations: "disabled" }));
    }
  });

  it("animates only when asked, and not at all under reduced motion", async () => {
    const read = (page) =>
      page.evaluate(() => {
        const q = (s) => getComputedStyle(document.querySelector(s));
        return { zzz: q(".mascot .m-zzz").display, float: q(".mascot .m-z").animationName, jump: q(".mascot .m-bounce").animationName };
      });
    const sleepy = snapshotWith({ mood: "sleepy" });
    const { page } = await open("pet.html", { snapshot: sleepy });
    await page.getByRole("img", { name: "Pluvo is sleepy" }).waitFor();
    assert.deepEqual(await read(page), { zzz: "inline", float: "none", jump: "none" });
    await emit(page, "pluvo:state", snapshotWith({ mood: "celebrating" }));
    await page.getByRole("img", { name: "Pluvo is celebrating" }).waitFor();
    assert.equal((await read(page)).jump, "m-jump");
    await page.emulateMedia({ reducedMotion: "reduce" });
    assert.equal((await read(page)).jump, "none");
  });
});
