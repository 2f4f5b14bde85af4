// A small HTTPS server on loopback for the updater's tests. Serves the files under --root,
// plus a few routes that misbehave on purpose. Listens on --port (default: any free one),
// prints the port on the first line of standard output, and ends after --lifetime
// seconds, or when standard input closes (the test that started it is gone).
//
//   /redirect?to=<address>   302 to that address
//   /chunked/<path>          the file at <path> without a length (chunked)
//   /status/<code>           that status with a short text body
//   /stall                   a length of 1 MiB, 10 bytes of it, then nothing
//   anything else            the file under --root, or 404
import https from 'node:https';
import fs from 'node:fs';
import path from 'node:path';

const args = Object.fromEntries(
  process.argv.slice(2).reduce((pairs, arg, i, all) => (i % 2 === 0 ? [...pairs, [arg.replace(/^--/, ''), all[i + 1]]] : pairs), []),
);
const root = path.resolve(args.root);
const lifetime = Number(args.lifetime ?? 120);
const log = args.log ? fs.openSync(args.log, 'a') : null;

function file(res, rel, chunked) {
  const full = path.resolve(root, '.' + path.posix.normalize('/' + rel));
  if (!full.startsWith(root + path.sep) || !fs.existsSync(full) || !fs.statSync(full).isFile()) {
    res.writeHead(404, { 'Content-Type': 'text/plain' });
    res.end('no such file');
    return;
  }
  const body = fs.readFileSync(full);
  if (chunked) {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    for (let i = 0; i < body.length; i += 4096) res.write(body.subarray(i, i + 4096));
    res.end();
  } else {
    res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': body.length });
    res.end(body);
  }
}

const server = https.createServer(
  { cert: fs.readFileSync(args.cert), key: fs.readFileSync(args.key) },
  (req, res) => {
    const url = new URL(req.url, 'https://127.0.0.1');
    if (log !== null) fs.writeSync(log, `${req.method} ${url.pathname} ${req.headers.accept ?? ''}\n`);
    if (url.pathname === '/redirect') {
      res.writeHead(302, { Location: url.searchParams.get('to') ?? '/' });
      res.end();
    } else if (url.pathname.startsWith('/chunked/')) {
      file(res, url.pathname.slice('/chunked'.length), true);
    } else if (url.pathname === '/stall') {
      res.writeHead(200, { 'Content-Type': 'application/octet-stream', 'Content-Length': 1 << 20 });
      res.write('0123456789');
    } else if (url.pathname.startsWith('/status/')) {
      const code = Number(url.pathname.slice('/status/'.length));
      res.writeHead(code, { 'Content-Type': 'text/plain' });
      res.end('status ' + code);
    } else {
      file(res, url.pathname, false);
    }
  },
);

server.listen(Number(args.port ?? 0), '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
setTimeout(() => process.exit(0), lifetime * 1000);
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
