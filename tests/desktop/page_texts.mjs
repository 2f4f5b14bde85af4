// The visible texts of one of the program's pages, read from its DOM through WebKit's remote
// inspector (the program started with WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port>).
//   node --experimental-websocket tests/desktop/page_texts.mjs <port> <page file> [script]
// Runs the script in the page first (an expression; a promise is awaited), then prints the
// texts as a JSON list: each text node that is drawn (a box of its own, not hidden, not under
// aria-hidden nor inside a button named otherwise), its white space collapsed.
const [port, file, script = ""] = process.argv.slice(2);

const listing = await (await fetch(`http://127.0.0.1:${port}/`)).text();
const rows = [...listing.matchAll(/targeturl">([^<]*)<[\s\S]*?socket\/(\d+\/\d+)\/WebPage/g)];
const row = rows.find(([, url]) => url.endsWith(`/${file}`));
if (!row) throw new Error(`no page ${file} among ${rows.map(([, url]) => url).join(", ") || "none"}`);

const ws = new WebSocket(`ws://127.0.0.1:${port}/socket/${row[2]}/WebPage`);
let next = 1;
let target = null;
const waiting = new Map();
const targetKnown = new Promise((resolve) => {
  ws.onmessage = (e) => {
    const m = JSON.parse(e.data);
    if (m.method === "Target.targetCreated") {
      target = m.params.targetInfo.targetId;
      resolve();
    }
    const inner = m.method === "Target.dispatchMessageFromTarget" ? JSON.parse(m.params.message) : m;
    const w = waiting.get(inner.id);
    if (!w) return;
    waiting.delete(inner.id);
    if (inner.error) w.reject(new Error(JSON.stringify(inner.error)));
    else w.resolve(inner.result);
  };
  // A backend without targets takes the commands as they are.
  setTimeout(resolve, 1000);
});
await new Promise((resolve, reject) => {
  ws.onopen = resolve;
  ws.onerror = () => reject(new Error(`cannot reach the inspector of ${file}`));
});
await targetKnown;

function send(method, params) {
  const id = next++;
  const message = JSON.stringify({ id, method, params });
  ws.send(target ? JSON.stringify({ id: next++, method: "Target.sendMessageToTarget", params: { targetId: target, message } }) : message);
  return new Promise((resolve, reject) => waiting.set(id, { resolve, reject }));
}

async function evaluate(expression) {
  // The value of a promise is awaited, then sent whole.
  const r = await send("Runtime.evaluate", { expression: `Promise.resolve(${expression})` });
  const out = r.wasThrown ? r : await send("Runtime.awaitPromise", { promiseObjectId: r.result.objectId, returnByValue: true });
  if (out.wasThrown) throw new Error(`${expression.slice(0, 80)}: ${JSON.stringify(out.result)}`);
  return out.result.value;
}

function visibleTexts() {
  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const text = n.data.replace(/\s+/g, " ").trim();
    const el = n.parentElement;
    // A control's own name replaces what it shows, on purpose ("Cheers!" is "Add 250 ml of water").
    if (!text || !el || el.closest('[aria-hidden="true"], button[aria-label]')) continue;
    if (!el.checkVisibility({ opacityProperty: true, visibilityProperty: true })) continue;
    const range = document.createRange();
    range.selectNodeContents(n);
    const box = range.getBoundingClientRect();
    if (box.width < 1 || box.height < 1 || box.right <= 0 || box.bottom <= 0) continue;
    if (box.left >= innerWidth || box.top >= innerHeight * 4) continue;
    texts.push(text);
  }
  return texts;
}

try {
  if (script) await evaluate(script);
  console.log(JSON.stringify(await evaluate(`(${visibleTexts})()`)));
} finally {
  ws.close();
}
