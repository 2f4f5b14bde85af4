// Serves the built site on 127.0.0.1 the way the program's page protocol does:
// the same path fallbacks, the same policy header, a fresh nonce per dashboard response.
import { randomBytes } from "node:crypto";
import { existsSync, readFileSync, statSync } from "node:fs";
import { createServer } from "node:http";
import { extname, join, normalize, sep } from "node:path";
import { BASE_POLICY, htmlPolicy, NONCE_PLACEHOLDER, scriptHashes } from "./csp.mjs";

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".txt": "text/plain; charset=utf-8",
};

const nonce64 = () => randomBytes(8).readBigUInt64BE().toString(10);

/**
 * `preload` (optional, for engines that cannot add a script before the page's
 * own): a function giving a script's text; every HTML page then loads it first
 * from /__preload.js, a same-origin file the policy's 'self' admits.
 * `delays` (optional): a function giving, for the moment, milliseconds to hold
 * each kind of file back by extension ({".css": 300}), as a busy machine does.
 */
export function startServer(dist, { preload, delays } = {}) {
  const hashes = scriptHashes(dist);
  const file = (p) => {
    const full = normalize(join(dist, p));
    if (!full.startsWith(dist + sep)) return undefined;
    return existsSync(full) && statSync(full).isFile() ? full : undefined;
  };
  const lookup = (path) =>
    file(path) ?? file(`${path}.html`) ?? file(join(path, "index.html")) ?? file("index.html");

  const server = createServer((req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    if (preload && path === "/__preload.js") {
      res.writeHead(200, { "Content-Type": TYPES[".js"], "Cache-Control": "no-store", "Content-Security-Policy": BASE_POLICY });
      res.end(preload());
      return;
    }
    const found = lookup(path);
    if (!found) {
      res.writeHead(404).end();
      return;
    }
    let body = readFileSync(found);
    const type = TYPES[extname(found)] ?? "application/octet-stream";
    const headers = { "Content-Type": type, "Cache-Control": "no-store" };
    if (type.startsWith("text/html")) {
      const text = body.toString("utf8");
      const nonce = text.includes(NONCE_PLACEHOLDER) ? nonce64() : undefined;
      headers["Content-Security-Policy"] = htmlPolicy(hashes, nonce);
      let html = nonce === undefined ? text : text.replaceAll(NONCE_PLACEHOLDER, nonce);
      if (preload) html = html.replace(/<head>/i, '<head><script src="/__preload.js"></script>');
      if (html !== text) body = Buffer.from(html);
    } else {
      headers["Content-Security-Policy"] = BASE_POLICY;
    }
    const wait = delays?.()[extname(found)] ?? 0;
    if (wait > 0) setTimeout(() => res.writeHead(200, headers).end(body), wait);
    else res.writeHead(200, headers).end(body);
  });

  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      resolve({
        url: `http://127.0.0.1:${port}`,
        hashes,
        close: () => new Promise((r) => server.close(r)),
      });
    });
  });
}
