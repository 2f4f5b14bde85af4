// Prints what each built page loads (its scripts and styles, fonts aside), raw
// and Brotli-compressed, against the 60 KB compressed aim.
import { readFileSync, readdirSync } from "node:fs";
import { join, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";

const dist = join(dirname(fileURLToPath(import.meta.url)), "..", "dist");
const AIM = 60 * 1024;
const brotli = (buf) =>
  brotliCompressSync(buf, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;

const pages = readdirSync(dist).filter((f) => f.endsWith(".html")).sort();
const kb = (n) => `${(n / 1024).toFixed(1)} KB`;
let over = false;
console.log("page sizes (html + scripts + styles, fonts aside):");
for (const page of pages) {
  const html = readFileSync(join(dist, page));
  const refs = [...html.toString().matchAll(/(?:src|href)="\/?(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  let raw = html.length;
  let br = brotli(html);
  for (const ref of new Set(refs)) {
    const buf = readFileSync(join(dist, ref));
    raw += buf.length;
    br += brotli(buf);
  }
  const mark = br - brotli(html) < AIM ? "ok" : "OVER AIM";
  if (mark !== "ok") over = true;
  console.log(`  ${page.padEnd(12)} raw ${kb(raw).padStart(9)}   brotli ${kb(br).padStart(8)}   scripts+styles brotli ${kb(br - brotli(html))} (${mark})`);
}
const fonts = readdirSync(join(dist, "assets")).filter((f) => /\.(woff2?|ttf)$/.test(f));
const fontBytes = fonts.reduce((n, f) => n + readFileSync(join(dist, "assets", f)).length, 0);
console.log(`  fonts: ${fonts.length} files, ${kb(fontBytes)} raw`);
if (over) console.log("note: a page is over the 60 KB Brotli aim");
