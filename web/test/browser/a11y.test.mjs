// axe-core over every page state in Chromium: no serious or critical violation.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { A11Y_STATES, AXE_SOURCE, KEPT, LISTENING, namesWithoutTheirWords, runAxe } from "./a11y.mjs";
import { startHarness } from "./harness.mjs";

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.stop();
});

describe("accessibility (axe-core) in Chromium", () => {
  for (const [name, address, snapshot, [width, height], script, ready] of A11Y_STATES) {
    it(`${name}: no serious or critical violation; every control's name begins with its words`, async () => {
      const { page, problems } = await h.open(address, { snapshot });
      try {
        await page.setViewportSize({ width, height });
        await page.waitForFunction(LISTENING[address.split(/[?#]/)[0]]);
        if (script) await page.evaluate(script);
        await page.locator(ready).first().waitFor();
        await page.evaluate(AXE_SOURCE);
        assert.deepEqual(await page.evaluate(runAxe, KEPT), []);
        assert.deepEqual(await page.evaluate(namesWithoutTheirWords), []);
        assert.deepEqual(await problems(), []);
      } finally {
        await page.close();
      }
    });
  }
});
