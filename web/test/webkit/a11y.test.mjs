// axe-core over every page state in WebKitGTK, the engine the program shows
// the pages in: no serious or critical violation.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { A11Y_STATES, AXE_SOURCE, KEPT, LISTENING, namesWithoutTheirWords, runAxe } from "../browser/a11y.mjs";
import { startWebKit } from "./harness.mjs";

let wk;
before(async () => {
  wk = await startWebKit();
});
after(async () => {
  await wk?.stop();
});

describe("accessibility (axe-core) in WebKitGTK", () => {
  for (const [name, address, snapshot, [width, height], script, ready] of A11Y_STATES) {
    it(`${name}: no serious or critical violation; every control's name begins with its words`, async () => {
      // A new fragment alone would not load the page again.
      await wk.session.get("about:blank");
      await wk.open(address, { snapshot });
      await wk.viewport(width, height);
      const listening = LISTENING[address.split(/[?#]/)[0]];
      await wk.waitFor((c) => window.__fakeCore && document.readyState === "complete" && c, true, { what: "the page" });
      for (let i = 0; !(await wk.session.executeScript(`return ${listening};`)); i++) {
        if (i > 200) throw new Error(`${name}: the page never listened (${listening})`);
        await new Promise((r) => setTimeout(r, 25));
      }
      if (script) await wk.session.executeScript(script);
      await wk.waitFor((s) => document.querySelector(s), ready, { what: ready });
      await wk.session.executeScript(`${AXE_SOURCE}\n;return typeof window.axe;`);
      assert.deepEqual(await wk.evaluate(runAxe, KEPT), []);
      assert.deepEqual(await wk.evaluate(namesWithoutTheirWords), []);
      assert.deepEqual(await wk.problems(), []);
    });
  }
});
