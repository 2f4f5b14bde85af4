// The island and pet pages with real pointer input, and screenshots of their
// states at the window sizes the core gives them (written to test-results/).
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { after, afterEach, before, describe, it } from "node:test";
import { stampRetreat } from "./fake-core.mjs";
import { ISLAND_LAYOUTS, SHOTS, snapshotWith, startHarness } from "./harness.mjs";

// The core's island sizes and windows for each side.
const { top: TOP, left: LEFT } = ISLAND_LAYOUTS;
const ISLAND_WINDOW = { top: { width: 480, height: 182 }, left: { width: 232, height: 256 } };
const PET_WINDOW = { width: 300, height: 330 };
const DOCKED_WINDOW = { width: 372, height: 224 };

let h;
let current;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});
afterEach(async () => {
  if (!current) return;
  const { page, problems } = current;
  current = undefined;
  const found = await problems();
  await page.close();
  assert.deepEqual(found, [], "the page broke its policy or logged an error");
});

async function open(file, { viewport, ...options } = {}) {
  current = await h.open(file, { reducedMotion: "reduce", ...options });
  if (viewport) await current.page.setViewportSize(viewport);
  return current.page;
}
const emit = (page, name, payload = null) => page.evaluate(([n, p]) => window.__fakeCore.emit(n, p), [name, payload]);
const count = (page, cmd) => page.evaluate((c) => window.__fakeCore.calls.filter((x) => x.cmd === c).length, cmd);
const center = async (locator) => {
  const b = await locator.boundingBox();
  return { x: b.x + b.width / 2, y: b.y + b.height / 2 };
};
const shot = async (page, name) => writeFileSync(join(SHOTS, `${name}.png`), await page.screenshot({ omitBackground: true }));
/** Nothing but the drawn parts may paint: the window is transparent around them. */
const assertTransparent = async (page) => {
  const backgrounds = await page.evaluate(() =>
    ["html", "body", "#root", ".isl-page, .pet-page", ".peek"]
      .map((s) => document.querySelector(s))
      .filter(Boolean)
      .map((el) => getComputedStyle(el).backgroundColor),
  );
  for (const bg of backgrounds) assert.equal(bg, "rgba(0, 0, 0, 0)");
};

async function islandPage(side = "top", patch = {}) {
  const page = await open("island.html", {
    viewport: ISLAND_WINDOW[side],
    snapshot: snapshotWith({ layout: side === "top" ? TOP : LEFT, ...patch }, { islandSide: side }),
  });
  await page.getByTestId("island").waitFor();
  return page;
}

describe("island with a real pointer", () => {
  for (const [px, carries] of [
    [5, 0],
    [7, 1],
  ]) {
    it(`a press on the pill that moves ${px} px starts ${carries} drag${carries === 1 ? "" : "s"}`, async () => {
      const page = await islandPage();
      const grip = await center(page.locator(".isl-grip"));
      await page.mouse.move(grip.x, grip.y);
      await page.mouse.down();
      await page.mouse.move(grip.x + px, grip.y);
      // Once started, the drag is the core's: further moves ask for nothing more.
      if (carries) await page.mouse.move(grip.x + px + 20, grip.y + 20);
      await page.mouse.up();
      await page.waitForTimeout(50);
      assert.equal(await count(page, "island_carry"), carries);
    });
  }

  it("a press on a button never starts a drag; one on the panel does", async () => {
    const page = await islandPage();
    await emit(page, "pluvo:hover", true);
    await page.getByRole("button", { name: "Open Pluvo" }).waitFor();
    const drag = async (locator) => {
      const at = await center(locator);
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await page.mouse.move(at.x + 30, at.y + 12, { steps: 3 });
      await page.mouse.up();
    };
    for (const name of ["Undo last drink", "Snooze for an hour", "Tea", "Less water", "More water", "Cheers! Add 150 ml of water"]) {
      await drag(page.getByRole(name === "Tea" ? "radio" : "button", { name }));
    }
    await drag(page.locator(".isl-stepper .stepper-amount"));
    assert.equal(await count(page, "island_carry"), 0);
    await drag(page.locator(".isl-amount"));
    assert.equal(await count(page, "island_carry"), 1);
  });

  it("the pointer entering on the grip does not open the island; entering on the pill does", async () => {
    const page = await islandPage();
    const grip = await center(page.locator(".isl-grip"));
    await page.mouse.move(grip.x, 100);
    await page.mouse.move(grip.x, grip.y, { steps: 3 });
    await page.waitForTimeout(100);
    assert.equal(await count(page, "island_mode"), 0);
    await page.mouse.move(grip.x, 100);
    const text = await center(page.locator(".isl-pill-text"));
    await page.mouse.move(text.x, text.y, { steps: 3 });
    await page.getByRole("button", { name: "Open Pluvo" }).waitFor();
  });

  it("the pointer leaving the open panel closes it", async () => {
    const page = await islandPage();
    await page.setViewportSize({ width: 480, height: 400 });
    await emit(page, "pluvo:hover", true);
    const tool = page.getByRole("button", { name: "Open Pluvo" });
    await tool.waitFor();
    const at = await center(tool);
    await page.mouse.move(at.x, at.y);
    await page.mouse.move(at.x, 300, { steps: 4 });
    await tool.waitFor({ state: "detached" });
    await page.waitForFunction(() => window.__fakeCore.calls.at(-1).args.mode === "collapsed");
  });
});

describe("island screenshots (test-results/island-*.png)", () => {
  for (const side of ["top", "left"]) {
    it(`collapsed, toast and panel on the ${side} side, transparent around the bar`, async () => {
      const page = await islandPage(side, { streak: 3, nextReminderAt: Math.floor(Date.now() / 1000) + 1500 });
      await assertTransparent(page);
      await shot(page, `island-${side}-collapsed`);
      await emit(page, "pluvo:drank", { ml: 250, crossedGoal: false, kind: "tea", source: "island" });
      await page.locator(".isl.mode-peek").waitFor();
      await page.waitForTimeout(250);
      await shot(page, `island-${side}-peek`);
      await emit(page, "pluvo:peek", { level: 1, bubble: false, side: false, test: false, hello: false });
      await page.getByRole("button", { name: "Later" }).waitFor();
      await page.waitForTimeout(250);
      await shot(page, `island-${side}-expanded-reminder`);
      await page.getByRole("radio", { name: "Juice" }).click();
      await page.getByRole("button", { name: "Cheers! Add 150 ml of juice" }).hover();
      await page.waitForTimeout(250);
      await shot(page, `island-${side}-expanded-preview`);
      const box = await page.getByTestId("island").boundingBox();
      const size = side === "top" ? [460, 182] : [232, 236];
      assert.deepEqual([box.width, box.height], size);
      await assertTransparent(page);
    });
  }

  it("the carry overlay over the work area", async () => {
    const page = await islandPage();
    await page.setViewportSize({ width: 960, height: 540 });
    await emit(page, "pluvo:carry", { x: 300, y: 200, side: "left" });
    await page.getByTestId("carry").waitFor();
    await shot(page, "island-carry");
  });
});

async function petPage(viewport = PET_WINDOW, settings = {}) {
  const page = await open("pet.html", { viewport, snapshot: snapshotWith({}, { hat: "cap", ...settings }) });
  await page.waitForFunction(() => window.__fakeCore.calls.some((c) => c.cmd === "pet_sync"));
  return page;
}

describe("pet with a real pointer", () => {
  for (const [px, pokes] of [
    [4, true],
    [6, false],
  ]) {
    it(`a press that moves ${px} px and is released ${pokes ? "pokes" : "does not poke"}`, async () => {
      const page = await petPage();
      const at = await center(page.getByTestId("pet"));
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await page.mouse.move(at.x + px, at.y);
      await page.mouse.up();
      await page.waitForTimeout(50);
      assert.equal(await count(page, "pet_grab"), 1);
      assert.equal(await page.getByRole("img", { name: "Pluvo is poked" }).count(), pokes ? 1 : 0);
    });
  }

  it("the hello lean-out after a drop at the top edge retreats after 6 s with the pointer resting", async () => {
    const page = await petPage();
    const pet = await page.getByTestId("pet").boundingBox();
    await page.mouse.move(pet.x + pet.width / 2, pet.y + pet.height / 2);
    await page.mouse.down();
    await emit(page, "pluvo:pose", { act: "drag", dir: 1, px: 0 });
    await emit(page, "pluvo:edge", { side: "top", near: 1, dock: true });
    await emit(page, "pluvo:pet-carry", { x: pet.x + pet.width / 2, y: pet.y + pet.height, near: 1 });
    await page.locator(".pet.carried").waitFor();
    await page.mouse.up();
    for (const [name, payload] of [
      ["pluvo:pet-carry", null],
      ["pluvo:pose", { act: "dock", dir: 1, px: 0 }],
      ["pluvo:dock", { edge: "top", along: 120 }],
      ["pluvo:pose", { act: "side", dir: 1, px: 0 }],
    ]) {
      await emit(page, name, payload);
    }
    await page.evaluate(stampRetreat);
    await emit(page, "pluvo:peek", { level: 1, bubble: false, side: true, test: true, hello: true });
    await page.getByRole("button", { name: "Back on the desktop" }).waitFor();
    // Timed by the page's own clock; the wait is generous, as the machine may be busy.
    const after = await (await page.waitForFunction(() => window.__retreatAfter, undefined, { timeout: 15000 })).jsonValue();
    assert.ok(after >= 5900 && after <= 6500, `it retreated ${Math.round(after)} ms after the hello`);
  });

  it("rubbing the pet sideways earns hearts once", async () => {
    const page = await petPage();
    const at = await center(page.getByTestId("pet"));
    await page.mouse.move(at.x, at.y);
    for (let i = 0; i < 9; i++) await page.mouse.move(at.x + (i % 2 ? -12 : 12), at.y);
    await page.locator(".pet-hearts").waitFor();
    assert.equal(await page.locator(".pet-hearts").count(), 1);
  });

  it("a click on the tucked pill leans the pet out to log a drink", async () => {
    const page = await petPage(DOCKED_WINDOW, { showPet: false, petPeek: true });
    await emit(page, "pluvo:dock", { edge: "right", along: 112 });
    await emit(page, "pluvo:pose", { act: "tucked", dir: 1, px: 0 });
    await page.getByRole("button", { name: /^Add a drink\./ }).click();
    assert.equal(await count(page, "pet_peek"), 1);
    await emit(page, "pluvo:pose", { act: "side", dir: 1, px: 0 });
    await page.getByText("What are you having?").waitFor();
  });
});

describe("pet screenshots (test-results/pet-*.png)", () => {
  it("poses of the walking pet, its menu and its reminder bubble", async () => {
    const page = await petPage();
    await assertTransparent(page);
    const shots = new Set();
    for (const [act, dir] of [
      ["stand", 1],
      ["walk", -1],
      ["sit", 1],
      ["sleep", 1],
      ["hop", 1],
      ["fall", 1],
      ["dizzy", -1],
    ]) {
      await emit(page, "pluvo:pose", { act, dir, px: 0 });
      await page.waitForTimeout(120);
      const png = await page.getByTestId("pet").screenshot({ omitBackground: true, animations: "disabled" });
      writeFileSync(join(SHOTS, `pet-pose-${act}.png`), png);
      shots.add(png.toString("base64"));
    }
    assert.ok(shots.size >= 5, "the poses draw differently");
    await emit(page, "pluvo:pose", { act: "stand", dir: 1, px: 0 });
    await emit(page, "pluvo:demo", "open");
    await page.getByRole("button", { name: "Tuck me in" }).waitFor();
    await shot(page, "pet-menu");
    await assertTransparent(page);
  });

  it("the bubble, the carried pet over an edge and the drag rails", async () => {
    const page = await petPage();
    await emit(page, "pluvo:peek", { level: 2, bubble: true, side: false, test: false, hello: false });
    await emit(page, "pluvo:pose", { act: "offer", dir: 1, px: 0 });
    await page.locator(".pet-card-bubble").waitFor();
    await shot(page, "pet-bubble");
    await page.setViewportSize({ width: 900, height: 560 });
    await emit(page, "pluvo:pose", { act: "drag", dir: -1, px: 0 });
    await emit(page, "pluvo:edge", { side: "left", near: 0.6, dock: false });
    await emit(page, "pluvo:pet-carry", { x: 150, y: 300, near: 0.6 });
    await page.locator(".pet-glow.at-left").waitFor();
    await shot(page, "pet-carried");
    await emit(page, "pluvo:pet-carry", null);
    await emit(page, "pluvo:pose", { act: "handle", dir: 1, px: 0 });
    await emit(page, "pluvo:handle", { x: 520, y: 80, edge: "top", along: 540 });
    await page.locator(".peek-rail-top.on").waitFor();
    await shot(page, "pet-handle");
  });

  for (const [edge, along, peek] of [
    ["right", 112, null],
    ["left", 112, { level: 1, bubble: false, side: true, test: false, hello: false }],
    ["top", 58, { level: 1, bubble: false, side: true, test: true, hello: true }],
    ["top", 314, "hotkey"],
  ]) {
    it(`the pet at the ${edge} edge (along ${along}): ${peek ? "leaning out" : "the tucked pill"}`, async () => {
      const page = await petPage(DOCKED_WINDOW, { showPet: false, petPeek: true, petSide: edge });
      await emit(page, "pluvo:dock", { edge, along });
      await emit(page, "pluvo:pose", { act: "tucked", dir: 1, px: 0 });
      if (peek === "hotkey") await emit(page, "pluvo:hotkey");
      else if (peek) await emit(page, "pluvo:peek", peek);
      if (peek) {
        await emit(page, "pluvo:pose", { act: "side", dir: 1, px: 0 });
        const card = page.locator(".pet-card-side");
        await card.waitFor();
        const box = await card.boundingBox();
        assert.ok(box.x >= 0 && box.x + box.width <= DOCKED_WINDOW.width, "the card stays inside the docked window");
        assert.ok(box.y >= 0 && box.y + box.height <= DOCKED_WINDOW.height, "the card stays inside the docked window");
      } else {
        await page.getByRole("button", { name: /^Add a drink\./ }).hover();
        await page.waitForTimeout(250);
      }
      await assertTransparent(page);
      await shot(page, `pet-edge-${edge}-${along}${peek ? "-lean" : "-pill"}`);
    });
  }
});
