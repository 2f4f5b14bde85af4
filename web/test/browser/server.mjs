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

export function startServer(dist) {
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
      if (nonce !== undefined) body = Buffer.from(text.replaceAll(NONCE_PLACEHOLDER, nonce));
    } else {
      headers["Content-Security-Policy"] = BASE_POLICY;
    }
    res.writeHead(200, headers).end(body);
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
