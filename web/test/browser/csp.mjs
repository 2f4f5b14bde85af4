// The content security policy the program sends with its pages, built the same
// way: a fixed base, completed for HTML responses with the hashes of every
// built script and, on the dashboard, the nonce of its one inline style.
import { createHash } from "node:crypto";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

export const BASE_POLICY =
  "default-src 'self'; connect-src ipc: http://ipc.localhost; style-src 'self' 'unsafe-inline'; font-src 'self' data:; img-src 'self' data:";

export const NONCE_PLACEHOLDER = "__PLUVO_NONCE__";

/** "sha256-<Base64>" of every .js file under dir, sorted ascending as text. */
export function scriptHashes(dir) {
  const files = [];
  const walk = (d) => {
    for (const e of readdirSync(d, { withFileTypes: true })) {
      const p = join(d, e.name);
      if (e.isDirectory()) walk(p);
      else if (e.name.endsWith(".js")) files.push(p);
    }
  };
  walk(dir);
  return files
    .map((f) => `sha256-${createHash("sha256").update(readFileSync(f)).digest("base64")}`)
    .sort();
}

/** The policy of an HTML response; nonce only for the dashboard page. */
export function htmlPolicy(hashes, nonce) {
  let policy = BASE_POLICY;
  if (nonce !== undefined) {
    policy = policy.replace("style-src 'self' 'unsafe-inline'", `style-src 'self' 'unsafe-inline' 'nonce-${nonce}'`);
  }
  return `${policy}; script-src 'self' ${hashes.map((h) => `'${h}'`).join(" ")}`;
}
