// How much a resting companion page costs in WebKitGTK: the web process's context switches (all
// its threads, read from /proc) while the pet or the island sits still, over 30 s of the
// character's blinks. Between blinks a resting page costs a few a second; each blink draws a few
// frames, and each frame wakes the page, its compositor and their helpers.
//   node test/webkit/idle-frames.mjs [rounds]      (after `npm run build`; default 2 rounds)
import { snapshotWith } from "../browser/harness.mjs";
import { startWebKit } from "./harness.mjs";
import { perSecond, switches } from "./switches.mjs";

const rounds = Number(process.argv[2] ?? 2);
const SECONDS = 30;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const wk = await startWebKit();
try {
  for (let round = 1; round <= rounds; round++) {
    for (const [page, size] of [
      ["pet.html", [300, 330]],
      ["island.html", [480, 182]],
    ]) {
      await wk.open(page, { snapshot: snapshotWith({}, { petEnergy: "still" }) });
      await wk.viewport(...size);
      if (page === "pet.html") await wk.evaluate(() => window.__fakeCore.emit("pluvo:pose", { act: "stand", dir: 1, px: 60 }));
      await wk.evaluate(() => {
        window.__blinks = 0;
        new MutationObserver((changes) => {
          for (const c of changes) if (c.target.classList.contains("mascot") && c.target.classList.contains("blink")) window.__blinks++;
        }).observe(document.body, { attributes: true, attributeFilter: ["class"], subtree: true });
      });
      await sleep(2000); // past the load
      // Nothing asks the page anything meanwhile: each question would wake it.
      const before = switches(wk.display);
      await sleep(SECONDS * 1000);
      const rate = perSecond(before, switches(wk.display), SECONDS);
      const blinks = await wk.evaluate(() => window.__blinks);
      const each = blinks ? ` (${((rate * SECONDS) / blinks).toFixed(0)} a blink)` : "";
      console.log(`round ${round} ${page.padEnd(12)} ${rate.toFixed(1)} switches/s over ${SECONDS} s, ${blinks} blinks${each}`);
    }
  }
} finally {
  await wk.stop();
}
