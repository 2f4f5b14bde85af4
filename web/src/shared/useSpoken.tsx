import type { JSX } from "preact";
import { useCallback, useState } from "preact/hooks";
import { announceThroughCore } from "./Announcer";

/**
 * A polite live region of the control's own, for a value the user just changed with it. Each
 * message is a new element in the region: WebKitGTK tells a screen reader of an element added to a
 * live region, not of text that changed in place, and the same words twice are two elements, so
 * both are heard. The core is handed the line too, for a reader that hears the desktop's own
 * announcements rather than a web view's live regions. Returns the region to draw (not shown) and
 * the function that speaks.
 */
export function useSpoken(): [JSX.Element, (text: string) => void] {
  const [said, setSaid] = useState<{ text: string; n: number } | null>(null);
  const say = useCallback((text: string) => {
    setSaid((s) => ({ text, n: (s?.n ?? 0) + 1 }));
    announceThroughCore(text);
  }, []);
  const region = (
    <div class="sr-only" role="log" aria-live="polite" data-spoken="">
      {said && <span key={said.n}>{said.text}</span>}
    </div>
  );
  return [region, say];
}
