// Stand-in for the pages until they are built: shows that commands reach the core and
// answer, that events arrive, and that the page's policy holds.
const handler = window.webkit?.messageHandlers?.pluvo;

function mark(id, ok, text) {
  const el = document.getElementById(id);
  if (!el) return;
  el.textContent = text;
  el.className = "probe " + (ok ? "ok" : "bad");
}

function post(message) {
  if (!handler) return Promise.reject("no connection to the core");
  return handler.postMessage(message);
}

window.__pluvoEvent = (name, payloadJson) => {
  const el = document.getElementById("events");
  if (el) el.textContent = `${name}: ${payloadJson.slice(0, 300)}`;
  if (name === "pluvo:state") {
    const st = document.getElementById("state");
    if (st) st.textContent = payloadJson.slice(0, 600);
  }
};

// A name the core does not know must come back as the core's own error text.
post({ cmd: "stand_in_probe", args: {} }).then(
  (answer) => mark("bridge", false, `bridge: unexpected answer ${JSON.stringify(answer)}`),
  (error) => {
    const text = typeof error === "string" ? error : error?.message ?? String(error);
    mark("bridge", text === "command stand_in_probe not found", `bridge: ${text}`);
  },
);

post({ cmd: "get_state", args: {} }).then(
  (answer) => {
    const st = document.getElementById("state");
    if (st) st.textContent = JSON.stringify(answer).slice(0, 600);
    // The stored keys again: nothing changes, and the answer comes once the shortcut
    // component has answered (a desktop portal may first ask its user).
    if (document.getElementById("shortcut") && answer?.settings?.shortcut) {
      post({ cmd: "set_shortcut", args: { keys: answer.settings.shortcut } }).then(
        (result) => mark("shortcut", result === null, `shortcut: answered ${JSON.stringify(result)}`),
        (error) => mark("shortcut", false, `shortcut: ${typeof error === "string" ? error : error?.message ?? error}`),
      );
    }
  },
  () => undefined,
);

const inlineRan = document.documentElement.dataset.inline === "ran";
mark("policy", !inlineRan, inlineRan ? "policy: an unlisted inline script ran" : "policy: unlisted inline script blocked");

document.addEventListener("mousedown", (e) => {
  if (e.button === 0 && e.target instanceof Element && e.target.hasAttribute("data-pluvo-drag-region")) {
    e.preventDefault();
    post({ shell: "start_drag" }).catch(() => undefined);
  }
});
