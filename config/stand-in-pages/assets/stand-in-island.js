// The island's stand-in: draws what the core's events ask for, in flat colours a test can
// find in a screenshot, and tells the core which state it draws, as the real page does.
//   collapsed: the dark pill; hovered: an open green panel; a reminder: a blue panel.
// A press on the pill or a panel logs 111 ml, so a test sees in the store that it arrived.
// A right press asks for a test reminder; a middle press turns showIsland off and, three
// seconds later, on again.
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

async function showIsland(on) {
  const state = await post({ cmd: "get_state", args: {} });
  if (!state?.settings) return;
  await post({ cmd: "update_settings", args: { settings: { ...state.settings, showIsland: on } } });
}

pill.addEventListener("mousedown", (e) => {
  if (e.button === 0) void post({ cmd: "log_drink", args: { ml: 111, kind: "water", source: "island" } });
  if (e.button === 2) void post({ cmd: "test_reminder", args: {} });
  if (e.button === 1) {
    void showIsland(false);
    setTimeout(() => void showIsland(true), 3000);
  }
});
window.addEventListener("contextmenu", (e) => e.preventDefault());
