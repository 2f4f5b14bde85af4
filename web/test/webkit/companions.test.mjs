// The island and pet pages in WebKitGTK, the engine the program shows them in:
// real X11 pointer input at the window sizes the core gives them, the events
// the core sends, and screenshots (test-results/webkit/) to look at beside
// Chromium's (test-results/).
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { after, afterEach, before, describe, it } from "node:test";
import { stampRetreat } from "../browser/fake-core.mjs";
import { ISLAND_LAYOUTS, snapshotWith } from "../browser/harness.mjs";
import { startWebKit } from "./harness.mjs";

// The core's island sizes and windows for each side.
const { top: TOP, left: LEFT } = ISLAND_LAYOUTS;
// The left window is 232 wide; the test browser's view is never narrower than
// MIN_VIEW_WIDTH (290), so there the island has more transparent room at its
// right than in the program (its glow shows there in the screenshots).
const ISLAND_WINDOW = { top: [480, 182], left: [232, 256] };
const PET_WINDOW = [300, 330];
const DOCKED_WINDOW = [372, 224];
const IDLE = { level: 1, bubble: false, side: false, test: false, hello: false };

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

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

async function open(file, [width, height], options) {
  await wk.open(file, options);
  checkProblems = true;
  await wk.viewport(width, height);
}
const emit = (name, payload = null) => wk.evaluate((n, p) => window.__fakeCore.emit(n, p), name, payload);
const count = (cmd) => wk.evaluate((c) => window.__fakeCore.calls.filter((x) => x.cmd === c).length, cmd);
const until = (what, fn, arg) => wk.waitFor(fn, arg, { what });
const shown = (target) => until(JSON.stringify(target), (t) => window.__find(t), target);
const gone = (target) => until(`${JSON.stringify(target)} gone`, (t) => !window.__find(t), target);

/**
 * Waits until the island has stopped growing or shrinking. Unlike Chromium,
 * WebKitGTK sends no pointerenter when a box grows under a resting pointer
 * (only at its next move) and no pointerleave at all when the box shrinks away
 * from under it, so a test points at the panel only once it is in place.
 */
const grown = () => until("the island at its size", () => document.querySelector(".isl")?.getAnimations().length === 0);

/** Nothing but the drawn parts may paint: the window is transparent around them. */
async function assertTransparent() {
  const backgrounds = await wk.evaluate(() =>
    ["html", "body", "#root", ".isl-page, .pet-page", ".peek"]
      .map((s) => document.querySelector(s))
      .filter(Boolean)
      .map((el) => getComputedStyle(el).backgroundColor),
  );
  assert.ok(backgrounds.length >= 4, backgrounds.join());
  for (const bg of backgrounds) assert.equal(bg, "rgba(0, 0, 0, 0)");
}

/** For a screenshot: what animates in steps to its end, what loops to its start. */
async function still(settleMs = 250) {
  await sleep(settleMs);
  await wk.evaluate(() => {
    for (const a of document.getAnimations()) {
      if (a.effect?.getComputedTiming().endTime === Infinity) a.cancel();
      else a.finish();
    }
    return new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });
}
const shot = async (name, target) => {
  await still();
  await wk.screenshot(`${name}.png`, target);
};

async function islandPage(side = "top", patch = {}) {
  await open("island.html", ISLAND_WINDOW[side], {
    snapshot: snapshotWith({ layout: side === "top" ? TOP : LEFT, ...patch }, { islandSide: side }),
  });
  await shown('[data-testid="island"]');
}

async function petPage(size = PET_WINDOW, settings = {}) {
  await open("pet.html", size, { snapshot: snapshotWith({}, { hat: "cap", ...settings }) });
  await until("pet_sync", () => window.__fakeCore.calls.some((c) => c.cmd === "pet_sync"));
}

describe("the pet with the real pointer", () => {
  // Carried by the pointer to the top edge and let go there: the pet docks and
  // leans out to say hello while the pointer rests. The carried pet it was over is
  // gone, and a pointer off the drawn pet hovers nothing (the lean-out's box around
  // the pet is no part of it), so the hello retreats by itself. [what, where the
  // pointer rests: a point in the docked view, or none for where it let go]
  const RESTS = [
    ["where it let go", null],
    // The lean-out's box (88 px square from x 76, along 120) at its upper left corner,
    // where the tilted pet hanging from the top draws nothing.
    ["in the lean-out's box, off the drawn pet", [79, 3]],
  ];
  for (const [where, point] of RESTS) it(`the hello lean-out after a drop at the top edge retreats after 6 s with the pointer resting ${where}`, async () => {
    await petPage();
    const pet = await wk.box('[data-testid="pet"]');
    await wk.mouse.move(pet.cx, pet.cy, { steps: 3 });
    await wk.mouse.down();
    await emit("pluvo:pose", { act: "drag", dir: 1, px: 0 });
    await emit("pluvo:edge", { side: "top", near: 1, dock: true });
    await emit("pluvo:pet-carry", { x: pet.cx, y: pet.y + pet.height, near: 1 });
    await shown(".pet.carried");
    await wk.mouse.up();
    await emit("pluvo:pet-carry", null);
    await emit("pluvo:pose", { act: "dock", dir: 1, px: 0 });
    await emit("pluvo:dock", { edge: "top", along: 120 });
    await emit("pluvo:pose", { act: "side", dir: 1, px: 0 });
    if (point) await wk.mouse.move(point[0], point[1], { steps: 2 });
    await wk.evaluate(stampRetreat);
    await emit("pluvo:peek", { ...IDLE, side: true, test: true, hello: true });
    await shown({ name: "Back on the desktop" });
    // The pointer rests over nothing the page draws now.
    assert.equal(await wk.evaluate(() => document.querySelector(".peek-char:hover, .pet-card:hover")), null);
    // Timed by the page's own clock; the wait is generous, as the machine may be busy.
    const after = await wk.waitFor(() => window.__retreatAfter, undefined, { timeout: 15000, what: "the hello lean-out to retreat" });
    assert.ok(after >= 5900 && after <= 6500, `it retreated ${Math.round(after)} ms after the hello`);
  });
});

describe("the resting pet", () => {
  // The waits between blinks come from Math.random: pinned, each lasts 6965 ms, so the seconds
  // after one blink hold no other.
  const pinWaits = () => {
    Math.random = () => 0.99;
  };

  it("blinks to 12 % of the eyes' height 70 ms after the blink begins and back, one step each way, leaving no animation", async () => {
    await open("pet.html", PET_WINDOW, { snapshot: snapshotWith({}, { petEnergy: "still" }), init: pinWaits });
    await until("pet_sync", () => window.__fakeCore.calls.some((c) => c.cmd === "pet_sync"));
    await emit("pluvo:pose", { act: "stand", dir: 1, px: 60 });
    // Each change of the character, by the page's clock: the blink's start and end, the drawn
    // height of an eye, and any animation running then.
    await wk.evaluate(() => {
      const svg = document.querySelector('[data-testid="pet"] svg.mascot');
      const eye = () => svg.querySelector(".m-eye-l ellipse").getBoundingClientRect().height;
      const log = { open: eye(), blinks: [], heights: [], animations: 0 };
      window.__eyes = log;
      new MutationObserver(() => {
        const now = performance.now();
        if (svg.classList.contains("blink") !== (log.blinks.length % 2 === 1)) log.blinks.push(now);
        log.heights.push([now, eye()]);
        log.animations = Math.max(log.animations, document.getAnimations().length);
      }).observe(svg, { attributes: true, attributeFilter: ["class", "style"], subtree: true });
    });

    // The blink over and the eyes open again (their last step comes 70 ms after the blink ends).
    await until("a blink over, the eyes open again", () => {
      const { blinks, heights, open } = window.__eyes;
      return blinks.length >= 2 && heights.at(-1)[0] > blinks[1] && Math.abs(heights.at(-1)[1] - open) < 0.01;
    });
    const eyes = await wk.evaluate(() => window.__eyes);
    const [on, off] = eyes.blinks.slice(-2);
    const during = eyes.heights.filter(([t]) => t >= on);
    const shut = Math.min(...during.map(([, h]) => h));
    const shutAt = during.find(([, h]) => h === shut)[0];
    assert.ok(Math.abs(shut / eyes.open - 0.12) < 0.01, `shut eyes at ${shut} px of ${eyes.open}`);
    // At the pet's size a step between would move the eyes by less than a pixel: each way is one
    // frame, shut no sooner than 70 ms after the start.
    const between = during.filter(([, h]) => h > shut * 1.2 && h < eyes.open * 0.95);
    assert.deepEqual(between, [], `a step between open and shut: ${JSON.stringify(during)}`);
    assert.ok(shutAt - on >= 65, `shut ${Math.round(shutAt - on)} ms after the blink began`);
    const heights = during.map(([, h]) => h).filter((h, i, all) => i === 0 || h !== all[i - 1]);
    assert.equal(heights.length, 3, `the eyes went through ${heights.length} heights (open, shut, open): ${JSON.stringify(during)}`);
    const reopened = during.filter(([t]) => t >= off);
    assert.ok(Math.abs(reopened.at(-1)[1] - eyes.open) < 0.01, `the eyes end ${reopened.at(-1)[1]} px tall, not ${eyes.open}`);
    // No animation ran for it, and none is left.
    assert.equal(eyes.animations, 0);
    assert.deepEqual(await wk.evaluate(() => document.getAnimations().length), 0);
  });
});

describe("the island with the real pointer", () => {
  for (const [px, carries] of [
    [5, 0],
    [7, 1],
  ]) {
    it(`a press on the pill that moves ${px} px starts ${carries === 1 ? "exactly 1 islandCarry" : `${carries} drags`}`, async () => {
      await islandPage();
      const grip = await wk.box(".isl-grip");
      await wk.mouse.move(grip.cx, grip.cy);
      await wk.mouse.down();
      await wk.mouse.move(grip.cx + px, grip.cy);
      // Once started, the drag is the core's: further moves ask for nothing more.
      if (carries) await wk.mouse.move(grip.cx + px + 20, grip.cy + 20, { steps: 4 });
      await wk.mouse.up();
      await sleep(50);
      assert.equal(await count("island_carry"), carries);
    });
  }

  it("a press on a button never starts a drag; one on the panel does", async () => {
    await islandPage();
    await emit("pluvo:hover", true);
    await shown({ name: "Open Pluvo" });
    await grown();
    const buttons = [
      { name: "Undo last drink" },
      { name: "Snooze for an hour" },
      { role: "radio", name: "Tea" },
      { name: "Less water" },
      { name: "More water" },
      { name: "Cheers! Add 150 ml of water" },
      ".isl-stepper .stepper-amount",
    ];
    for (const target of buttons) {
      await wk.drag(target, 30, 12, { steps: 3 });
      assert.equal(await count("island_carry"), 0, `a drag from ${JSON.stringify(target)}`);
    }
    await wk.drag(".isl-amount", 30, 12, { steps: 3 });
    assert.equal(await count("island_carry"), 1);
  });

  it("the pointer entering on the grip does not open the island; entering on the pill does", async () => {
    await islandPage();
    const grip = await wk.box(".isl-grip");
    await wk.mouse.move(grip.cx, 100);
    await wk.mouse.move(grip.cx, grip.cy, { steps: 3 });
    await sleep(100);
    assert.equal(await count("island_mode"), 0);
    await wk.mouse.move(grip.cx, 100);
    const text = await wk.box(".isl-pill-text");
    await wk.mouse.move(text.cx, text.cy, { steps: 3 });
    await shown({ name: "Open Pluvo" });
  });

  it("the pointer leaving the open panel closes it", async () => {
    await islandPage();
    await wk.viewport(480, 400);
    await emit("pluvo:hover", true);
    await shown({ name: "Open Pluvo" });
    await grown();
    const tool = await wk.box({ name: "Open Pluvo" });
    await wk.mouse.move(tool.cx, tool.cy);
    await wk.mouse.move(tool.cx, 300, { steps: 4 });
    await gone({ name: "Open Pluvo" });
    await until("island_mode collapsed", () => window.__fakeCore.calls.at(-1).args.mode === "collapsed");
  });
});

describe("the pet with the real pointer", () => {
  for (const [px, pokes] of [
    [4, true],
    [6, false],
  ]) {
    it(`a press that moves ${px} px and is released ${pokes ? "pokes" : "does not poke"}`, async () => {
      await petPage();
      const pet = await wk.box('[data-testid="pet"]');
      await wk.mouse.move(pet.cx, pet.cy);
      await wk.mouse.down();
      await wk.mouse.move(pet.cx + px, pet.cy);
      await wk.mouse.up();
      await sleep(50);
      assert.equal(await count("pet_grab"), 1);
      assert.equal(await wk.evaluate(() => !!window.__find({ role: "img", name: "Pluvo is poked" })), pokes);
    });
  }

  it("rubbing the pet sideways earns hearts once", async () => {
    await petPage();
    const pet = await wk.box('[data-testid="pet"]');
    await wk.mouse.move(pet.cx, pet.cy);
    const started = Date.now();
    for (let i = 0; i < 9; i++) await wk.mouse.move(pet.cx + (i % 2 ? -12 : 12), pet.cy);
    const took = Date.now() - started;
    await shown(".pet-hearts");
    assert.equal(await wk.evaluate(() => document.querySelectorAll(".pet-hearts").length), 1, `9 moves in ${took} ms`);
  });

  it("a click on the tucked pill leans the pet out to log a drink", async () => {
    await petPage(DOCKED_WINDOW, { showPet: false, petPeek: true });
    await emit("pluvo:dock", { edge: "right", along: 112 });
    await emit("pluvo:pose", { act: "tucked", dir: 1, px: 0 });
    await wk.click({ name: "Add a drink. 500 ml of 1.5 L today. Drag to move." });
    assert.equal(await count("pet_peek"), 1);
    await emit("pluvo:pose", { act: "side", dir: 1, px: 0 });
    await until("the lean-out's question", () => document.body.textContent.includes("What are you having?"));
  });
});

// Each step: an event the core sends, and what the page shows for it (null: the next step shows it).
const ISLAND_EVENTS = [
  ["pluvo:near", true, "the near sliver", () => document.querySelector(".isl").getBoundingClientRect().height === 6],
  ["pluvo:near", false, "the pill again", () => document.querySelector(".isl").getBoundingClientRect().height > 6],
  ["pluvo:hotkey", null, "the shortcut's hint", () => document.body.textContent.includes("Ctrl + Alt + W again adds 150 ml")],
  [
    "pluvo:carry",
    { x: 412.5, y: 3, side: "left" },
    "the carry overlay instead of the island",
    () => document.querySelector(".isl-mark-left.on") && !document.querySelector('[data-testid="island"]'),
  ],
  [
    "pluvo:carry",
    null,
    "the island back, collapsed",
    () => document.querySelector('[data-testid="island"]') && window.__fakeCore.calls.at(-1).args.mode === "collapsed",
  ],
  ["pluvo:hover", true, "the open panel", () => window.__find({ name: "Open Pluvo" })],
  ["pluvo:hover", false, "the panel closed", () => !window.__find({ name: "Open Pluvo" })],
  [
    "pluvo:demo",
    "expanded",
    "the panel at its full height",
    () => window.__find({ name: "Open Pluvo" }) && document.querySelector(".isl").getBoundingClientRect().height === 170,
  ],
];
const ISLAND_NUDGE = [
  ["pluvo:peek", { ...IDLE, level: 3, test: true }, "the last nudge", () => /last nudge|stop asking/.test(document.body.textContent)],
];

const PET_EVENTS = [
  ["pluvo:pose", { act: "sleep", dir: -1, px: 0 }, "the sleeping face", () => window.__find({ role: "img", name: "Pluvo is sleepy" })],
  ["pluvo:edge", { side: "bottom", near: 0.35, dock: true }, null, null],
  [
    "pluvo:pet-carry",
    { x: 100, y: 200, near: 0.42 },
    "the carried pet leaning to the flaring bottom edge",
    () => {
      const b = document.querySelector('[data-testid="pet"]').getBoundingClientRect();
      const leans = b.x === 100 - 44 && Math.round(b.bottom) === Math.round(200 + 0.42 * 18);
      return leans && document.querySelector(".pet-glow.at-bottom.flare");
    },
  ],
  ["pluvo:pet-carry", null, "the pet set down", () => !document.querySelector(".pet.carried")],
  ["pluvo:edge", { side: null, near: 0, dock: false }, "no glow", () => !document.querySelector(".pet-glow")],
  ["pluvo:dock", { edge: "right", along: 112 }, null, null],
  [
    "pluvo:pose",
    { act: "tucked", dir: 1, px: 0 },
    "the tucked pill centred on along",
    () => {
      const b = window.__find({ name: "Add a drink. 500 ml of 1.5 L today. Drag to move." })?.getBoundingClientRect();
      return b && Math.round(b.y + b.height / 2) === 112;
    },
  ],
  ["pluvo:pose", { act: "handle", dir: 1, px: 0 }, "the rails", () => document.querySelector('[data-testid="rails"]')],
  [
    "pluvo:handle",
    { x: 10, y: 20, edge: "top", along: 640 },
    "the top rail lit and the ghost centred on along",
    () => {
      const g = document.querySelector(".peek-ghost").getBoundingClientRect();
      return document.querySelector(".peek-rail-top.on") && g.x + g.width / 2 === 640;
    },
  ],
];

describe("the pages answer the core's events in WebKitGTK", () => {
  for (const [file, does, steps, size] of [
    ["island.html", "answers every event its subscriptions carry", ISLAND_EVENTS, ISLAND_WINDOW.top],
    ["island.html", "shows a reminder peek's nudge", ISLAND_NUDGE, ISLAND_WINDOW.top],
    ["pet.html", "answers every event its subscriptions carry", PET_EVENTS, [760, 720]],
  ]) {
    it(`${file} ${does}`, async () => {
      await open(file, size);
      await shown({ role: "img", name: "Pluvo is idle" });
      for (const [name, payload, what, check] of steps) {
        await emit(name, payload);
        if (check) await until(`${name} ${JSON.stringify(payload)}: ${what}`, check);
      }
    });
  }

  it("the pet asks for its pose on load and holds out the cup with its reminder bubble", async () => {
    await petPage();
    await emit("pluvo:peek", { ...IDLE, bubble: true });
    await emit("pluvo:pose", { act: "offer", dir: 1, px: 0 });
    await shown(".mascot .m-cup");
    await shown({ name: "Later" });
  });
});

describe("island screenshots (test-results/webkit/island-*.png)", () => {
  for (const side of ["top", "left"]) {
    it(`collapsed, toast and panel on the ${side} side, transparent around the bar`, async () => {
      await islandPage(side, { streak: 3, nextReminderAt: Math.floor(Date.now() / 1000) + 1500 });
      await assertTransparent();
      await shot(`island-${side}-collapsed`);
      await emit("pluvo:drank", { ml: 250, crossedGoal: false, kind: "tea", source: "island" });
      await shown(".isl.mode-peek");
      await shot(`island-${side}-peek`);
      await emit("pluvo:peek", IDLE);
      await shown({ name: "Later" });
      await shot(`island-${side}-expanded-reminder`);
      await wk.click({ role: "radio", name: "Juice" });
      const add = await wk.box({ name: "Cheers! Add 150 ml of juice" });
      await wk.mouse.move(add.cx, add.cy);
      await shot(`island-${side}-expanded-preview`);
      const island = await wk.box('[data-testid="island"]');
      assert.deepEqual([island.width, island.height], side === "top" ? [460, 182] : [232, 236]);
      await assertTransparent();
    });
  }

  it("the carry overlay over the work area", async () => {
    await islandPage();
    await wk.viewport(960, 540);
    await emit("pluvo:carry", { x: 300, y: 200, side: "left" });
    await shown('[data-testid="carry"]');
    await shot("island-carry");
  });
});

describe("pet screenshots (test-results/webkit/pet-*.png)", () => {
  it("poses of the walking pet, its menu and its reminder bubble", async () => {
    await petPage();
    await assertTransparent();
    const drawn = new Set();
    for (const [act, dir] of [
      ["stand", 1],
      ["walk", -1],
      ["sit", 1],
      ["sleep", 1],
      ["hop", 1],
      ["fall", 1],
      ["dizzy", -1],
    ]) {
      await emit("pluvo:pose", { act, dir, px: 0 });
      await still(120);
      const path = await wk.screenshot(`pet-pose-${act}.png`, '[data-testid="pet"]');
      drawn.add(readFileSync(path).toString("base64"));
    }
    assert.ok(drawn.size >= 5, "the poses draw differently");
    await emit("pluvo:pose", { act: "stand", dir: 1, px: 0 });
    await emit("pluvo:demo", "open");
    await shown({ name: "Tuck me in" });
    await shot("pet-menu");
    await assertTransparent();
  });

  it("the bubble, the carried pet over an edge and the drag rails", async () => {
    await petPage();
    await emit("pluvo:peek", { ...IDLE, level: 2, bubble: true });
    await emit("pluvo:pose", { act: "offer", dir: 1, px: 0 });
    await shown(".pet-card-bubble");
    await shot("pet-bubble");
    await wk.viewport(900, 560);
    await emit("pluvo:pose", { act: "drag", dir: -1, px: 0 });
    await emit("pluvo:edge", { side: "left", near: 0.6, dock: false });
    await emit("pluvo:pet-carry", { x: 150, y: 300, near: 0.6 });
    await shown(".pet-glow.at-left");
    await shot("pet-carried");
    await emit("pluvo:pet-carry", null);
    await emit("pluvo:pose", { act: "handle", dir: 1, px: 0 });
    await emit("pluvo:handle", { x: 520, y: 80, edge: "top", along: 540 });
    await shown(".peek-rail-top.on");
    await shot("pet-handle");
  });

  for (const [edge, along, peek] of [
    ["right", 112, null],
    ["left", 112, { ...IDLE, side: true }],
    ["top", 58, { ...IDLE, side: true, test: true, hello: true }],
    ["top", 314, "hotkey"],
  ]) {
    it(`the pet at the ${edge} edge (along ${along}): ${peek ? "leaning out" : "the tucked pill"}`, async () => {
      await petPage(DOCKED_WINDOW, { showPet: false, petPeek: true, petSide: edge });
      await emit("pluvo:dock", { edge, along });
      await emit("pluvo:pose", { act: "tucked", dir: 1, px: 0 });
      if (peek === "hotkey") await emit("pluvo:hotkey");
      else if (peek) await emit("pluvo:peek", peek);
      if (peek) {
        await emit("pluvo:pose", { act: "side", dir: 1, px: 0 });
        await shown(".pet-card-side");
        await still();
        const card = await wk.box(".pet-card-side");
        const [w, h] = DOCKED_WINDOW;
        const inside = card.x >= 0 && card.x + card.width <= w && card.y >= 0 && card.y + card.height <= h;
        assert.ok(inside, `the card stays inside the docked window: ${JSON.stringify(card)}`);
      } else {
        const pill = await wk.box({ name: "Add a drink. 500 ml of 1.5 L today. Drag to move." });
        await wk.mouse.move(pill.cx, pill.cy);
      }
      await assertTransparent();
      await shot(`pet-edge-${edge}-${along}${peek ? "-lean" : "-pill"}`);
    });
  }
});
