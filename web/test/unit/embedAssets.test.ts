// @vitest-environment node
// The step that puts the pages into the program: it embeds the built pages, and a program
// without them is never built: every way the page build can fail stops it with the reason.
import { spawnSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

const SCRIPT = resolve(import.meta.dirname, "../../scripts/embed-assets.mjs");
const PAGES = ["index.html", "island.html", "pet.html"];

let dirs: string[] = [];
afterEach(() => {
  for (const d of dirs) rmSync(d, { recursive: true, force: true });
  dirs = [];
});

interface Folder {
  sources: boolean; // the three page sources
  tools: boolean; // node_modules
  build: string | null; // the package's build script
  built: boolean; // dist already holds the pages
}

function webFolder(f: Folder): string {
  const web = mkdtempSync(join(tmpdir(), "pluvo-embed-"));
  dirs.push(web);
  if (f.sources) for (const p of PAGES) writeFileSync(join(web, p), "<!doctype html>");
  if (f.tools) mkdirSync(join(web, "node_modules"));
  if (f.build !== null) writeFileSync(join(web, "package.json"), JSON.stringify({ name: "pages", scripts: { build: f.build } }));
  if (f.built) {
    mkdirSync(join(web, "dist", "assets"), { recursive: true });
    for (const p of PAGES) writeFileSync(join(web, "dist", p), `<!doctype html><title>${p}</title>`);
    writeFileSync(join(web, "dist", "assets", "page.js"), "export {};\n");
  }
  return web;
}

function embed(web: string) {
  const out = join(web, "out", "embedded_assets.cpp");
  const run = spawnSync(process.execPath, [SCRIPT, "--web", web, "--out", out], { encoding: "utf8" });
  return { code: run.status, stderr: run.stderr, out };
}

const WRITES_PAGES = `node -e "const fs = require('fs'); fs.mkdirSync('dist'); for (const p of ['index.html', 'island.html', 'pet.html']) fs.writeFileSync('dist/' + p, p)"`;

// Each case starts node and npm: a loaded machine can take seconds.
describe("embedding the pages", { timeout: 60_000 }, () => {
  it("embeds the built pages with their script hashes", () => {
    const web = webFolder({ sources: true, tools: true, build: "exit 1", built: true });
    const r = embed(web);
    expect(r.code).toBe(0);
    const table = readFileSync(r.out, "utf8");
    for (const key of ["/index.html", "/island.html", "/pet.html", "/assets/page.js"]) expect(table).toContain(`"${key}"`);
    expect(table).toMatch(/"sha256-[A-Za-z0-9+/]+=*",/);
  });

  it("builds the pages first when they are not built", () => {
    const web = webFolder({ sources: true, tools: true, build: WRITES_PAGES, built: false });
    const r = embed(web);
    expect(r.stderr).toBe("");
    expect(r.code).toBe(0);
    expect(readFileSync(r.out, "utf8")).toContain('"/pet.html"');
  });

  it.each([
    ["the page build fails", { sources: true, tools: true, build: "exit 3", built: false }, "building the pages failed (npm run build in"],
    ["the page build leaves no pages", { sources: true, tools: true, build: "exit 0", built: false }, "without index.html, island.html, pet.html"],
    ["the page tools are not installed", { sources: true, tools: false, build: WRITES_PAGES, built: false }, "run tools/install-deps.sh"],
    ["the page sources are missing", { sources: false, tools: true, build: WRITES_PAGES, built: false }, "the page sources are missing"],
  ] as [string, Folder, string][])("fails the build when %s, and says why", (_, folder, reason) => {
    const web = webFolder(folder);
    const r = embed(web);
    expect(r.code).toBe(1);
    expect(r.stderr).toMatch(/^embed-assets: /);
    expect(r.stderr).toContain(reason);
    expect(existsSync(r.out)).toBe(false);
  });
});
