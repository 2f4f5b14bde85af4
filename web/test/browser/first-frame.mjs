// Runs in the page before its own scripts: for each animation frame until the
// first one that shows a heading, notes when it came and whether the title
// face (Nunito) was loaded by then. window.__firstText: {at, nunito, frames}.
export function recordFirstText() {
  let frames = 0;
  const tick = () => {
    frames++;
    const h = document.querySelector("h1, .intro");
    const root = document.getElementById("root");
    const shown =
      h !== null &&
      h.getClientRects().length > 0 &&
      getComputedStyle(h).visibility === "visible" &&
      (root === null || getComputedStyle(root).opacity !== "0");
    if (shown) {
      const nunito = [...document.fonts].some((f) => f.family.replaceAll('"', "") === "Nunito" && f.status === "loaded");
      window.__firstText = { at: performance.now(), nunito, frames };
    } else requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
}
