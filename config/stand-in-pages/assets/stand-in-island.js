// The island's stand-in: draws what the core's events ask for, in flat colours a test can
// find in a screenshot, and tells the core which state it draws, as the real page does.
//   collapsed: the dark pill; hovered: an open green panel; a reminder: a blue panel.
// A press on the pill or a panel logs 111 ml, so a test sees in the store that it arrived.
const handler = window.webkit?.messageHandlers?.pluvo;
const post = (message) => (handler ? handler.postMessage(message) : Promise.reject("no core")).catch(() => undefined);
const pill = document.getElementById("pill");

function show(state) {
  pill.dataset.state = state;
  void post({ cmd: "island_mode", args: { mode: state } });
}

const previous = window.__pluvoEvent;
window.__pluvoEvent = (name, payloadJson) => {
  if (typeof previous === "function") previous(name, payloadJson);
  if (name === "pluvo:hover") show(JSON.parse(payloadJson) ? "expanded" : "collapsed");
  if (name === "pluvo:peek") show("peek");
};

pill.addEventListener("mousedown", (e) => {
  if (e.button !== 0) return;
  void post({ cmd: "log_drink", args: { ml: 111, kind: "water", source: "island" } });
});
