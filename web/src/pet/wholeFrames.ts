import { useEffect, useRef } from "preact/hooks";

/**
 * The pet's view may be handed to the screen as only the part of each frame that changed. The
 * engine (WebKitGTK 2.50) then clears the whole view before it draws that part, so whatever shows
 * outside it (a card, the edge glow, the lean-out, the character beside an animated heart)
 * vanishes. So each frame the page draws anyway also changes a nearly clear pixel in two opposite
 * corners of the view, which makes the changed part the whole view: at each animation frame while
 * a CSS animation or transition runs, and, while `more` (anything shows besides the character),
 * after each change to the page. The corners never make a frame of their own.
 */
export function useWholeFrames(more: boolean): void {
  const drawn = useRef<{ corners: Node[]; tick: () => void } | null>(null);
  useEffect(() => {
    const corners = ["left:0;top:0", "right:0;bottom:0"].map((place) => {
      const el = document.createElement("div");
      el.setAttribute("aria-hidden", "true");
      el.style.cssText = `position:fixed;${place};width:1px;height:1px;pointer-events:none;z-index:2147483647`;
      document.body.appendChild(el);
      return el;
    });
    let odd = false;
    const tick = () => {
      odd = !odd;
      // Alpha 1 or 2 of 255: never seen, but a change the engine must draw.
      for (const el of corners) el.style.backgroundColor = odd ? "rgba(0,0,0,0.004)" : "rgba(0,0,0,0.008)";
    };
    let frame = 0;
    const running = () =>
      typeof document.getAnimations === "function" && document.getAnimations().some((a) => a.playState === "running");
    const follow = () => {
      frame = 0;
      if (!running()) return;
      tick();
      frame = requestAnimationFrame(follow);
    };
    const watch = () => {
      if (frame === 0 && running()) frame = requestAnimationFrame(follow);
    };
    document.addEventListener("animationstart", watch, true);
    document.addEventListener("transitionrun", watch, true);
    drawn.current = {
      corners,
      tick: () => {
        tick();
        watch();
      },
    };
    return () => {
      drawn.current = null;
      document.removeEventListener("animationstart", watch, true);
      document.removeEventListener("transitionrun", watch, true);
      cancelAnimationFrame(frame);
      for (const el of corners) el.remove();
    };
  }, []);

  useEffect(() => {
    if (!more || typeof MutationObserver === "undefined") return;
    const observer = new MutationObserver((records) => {
      const d = drawn.current;
      // The corners' own change starts nothing.
      if (d && !records.every((r) => d.corners.includes(r.target))) d.tick();
    });
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    drawn.current?.tick();
    return () => observer.disconnect();
  }, [more]);
}
