// How much a resting companion page costs in WebKitGTK: the web process's context switches per
// second (its main thread and compositor threads) while the page sits still, measured from /proc,
// for the pet and the island as they are and with the character's blink not scaling the eyes.
// A page at rest should cost next to nothing; a count of tens a second means it keeps rendering.
//   node test/webkit/idle-frames.mjs [rounds]      (after `npm run build`; default 2 rounds)
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { snapshotWith } from "../browser/harness.mjs";
import { startWebKit } from "./harness.mjs";

const rounds = Number(process.argv[2] ?? 2);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const read = (path) => {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
};
// This test browser's web processes: those on its own display (other suites may run beside).
let display = "";
const webProcesses = () =>
  execFileSync("pgrep", ["-f", "WebKitWebProcess"], { encoding: "utf8" })
    .split("\n")
    .filter(Boolean)
    .filter((p) => read(`/proc/${p}/environ`).split("\0").includes(`DISPLAY=${display}`));
// Context switches by thread; a rate counts only threads there at both readings.
const switches = () => {
  const by = new Map();
  for (const p of webProcesses()) {
    for (const t of readdirSync(`/proc/${p}/task`)) {
      let n = 0;
      for (const m of read(`/proc/${p}/task/${t}/status`).matchAll(/ctxt_switches:\s+(\d+)/g)) n += Number(m[1]);
      by.set(t, n);
    }
  }
  return by;
};
const perSecond = (a, b, seconds) => {
  let d = 0;
  for (const [t, n] of b) if (a.has(t)) d += n - a.get(t);
  return d / seconds;
};

const NO_BLINK_SCALE = ".mascot.blink .m-eye { transform: none !important; }";
const wk = await startWebKit();
display = wk.display;
try {
  for (let round = 1; round <= rounds; round++) {
    for (const [page, size] of [
      ["pet.html", [300, 330]],
      ["island.html", [480, 182]],
    ]) {
      for (const css of ["", NO_BLINK_SCALE]) {
        await wk.open(page, { snapshot: snapshotWith({}, { petEnergy: "still" }) });
        await wk.viewport(...size);
        if (page === "pet.html") await wk.evaluate(() => window.__fakeCore.emit("pluvo:pose", { act: "stand", dir: 1, px: 60 }));
        await wk.evaluate((c) => document.head.append(Object.assign(document.createElement("style"), { textContent: c })), css);
        await sleep(9000); // past the load and a first blink (3.5 to 7 s)
        const before = switches();
        await sleep(5000);
        const rate = perSecond(before, switches(), 5);
        console.log(`round ${round} ${page.padEnd(12)} ${css ? "blink without scaling" : "as built            "} ${rate.toFixed(1)} switches/s`);
      }
    }
  }
} finally {
  await wk.stop();
}
