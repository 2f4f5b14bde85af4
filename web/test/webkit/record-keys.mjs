// Records what WebKitGTK sends for each key sequence of the recorder's table
// (test/fixtures/webkitgtk-keys.json) and writes it into the table, so the unit
// tests replay exactly what the engine delivers. Run after a WebKitGTK upgrade
// changes the events (the WebKitGTK suite says so): npm run record:webkit-keys
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { WEB } from "../browser/harness.mjs";
import { startWebKit } from "./harness.mjs";

const file = join(WEB, "test", "fixtures", "webkitgtk-keys.json");
const table = JSON.parse(readFileSync(file, "utf8"));
const wk = await startWebKit();
try {
  for (const row of table.cases) {
    await wk.open("probe.html?view=recorder", { site: "probe" });
    await wk.layout(row.layout);
    row.events = (await wk.keys(row.press)).map(({ type, code, key, ctrlKey, altKey, shiftKey, metaKey, states }) => ({
      type, code, key, ctrlKey, altKey, shiftKey, metaKey, states,
    }));
  }
} finally {
  await wk.stop();
}
table.engine = "WebKitGTK " + (await import("node:child_process")).execFileSync("pkg-config", ["--modversion", "webkit2gtk-4.1"]).toString().trim();
// One event or one press a line, so a change in the engine reads as a short diff.
const text = JSON.stringify(table, null, 2)
  .replace(/\{\n\s+"type"[^}]+\}/g, (m) => m.replace(/\n\s*/g, " "))
  .replace(/\[\n\s+("[^"]*"),\n\s+("[^"]*")\n\s+\]/g, "[$1, $2]")
  .replace(/("states": )\[\n\s+([^\]]*?)\n\s+\]/g, (_m, a, b) => a + "[" + b.replace(/\n\s*/g, " ") + "]")
  .replace(/("keys": )\[\n\s+([^\]]*?)\n\s+\]/g, (_m, a, b) => a + "[" + b.replace(/\n\s*/g, " ") + "]");
writeFileSync(file, text + "\n");
console.log(`recorded ${table.cases.length} sequences from ${table.engine}`);
