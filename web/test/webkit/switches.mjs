// Context switches of the test browser's web processes, read from /proc: how often their threads
// woke, the measure the program's own idle benchmark uses. Only the web processes on the given
// display count, as other suites may run test browsers beside this one.
import { execFileSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";

const read = (path) => {
  try {
    return readFileSync(path, "utf8");
  } catch {
    return "";
  }
};

function webProcesses(display) {
  let out = "";
  try {
    out = execFileSync("pgrep", ["-f", "WebKitWebProcess"], { encoding: "utf8" });
  } catch {
    return []; // none running
  }
  return out
    .split("\n")
    .filter(Boolean)
    .filter((p) => read(`/proc/${p}/environ`).split("\0").includes(`DISPLAY=${display}`));
}

/** Context switches so far (voluntary and not) of each thread of the display's web processes. */
export function switches(display) {
  const by = new Map();
  for (const p of webProcesses(display)) {
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${p}/task`);
    } catch {
      continue; // ended meanwhile
    }
    for (const t of tasks) {
      let n = 0;
      for (const m of read(`/proc/${p}/task/${t}/status`).matchAll(/ctxt_switches:\s+(\d+)/g)) n += Number(m[1]);
      by.set(`${p}/${t}`, n);
    }
  }
  return by;
}

/** Switches a second between two readings `seconds` apart, of the threads there at both. */
export function perSecond(before, after, seconds) {
  let d = 0;
  for (const [t, n] of after) if (before.has(t)) d += n - before.get(t);
  return d / seconds;
}
