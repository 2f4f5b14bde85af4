import type { JSX } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { NEWS, newsFooter, newsItems } from "../shared/tables";

const FOCUSABLE = 'button:not(:disabled), a[href], input:not(:disabled), [tabindex]:not([tabindex="-1"])';

/**
 * "What's new" over the pane, as a modal dialog: focus moves in and Tab stays inside while it
 * shows (the page behind is inert), Escape closes it as "Got it" does. The shell gives focus
 * back to where it was.
 */
export function NewsSheet({ platform, onClose }: { platform: string; onClose: () => void }): JSX.Element {
  const sheet = useRef<HTMLDivElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useLayoutEffect(() => {
    sheet.current?.querySelector<HTMLElement>(".btn.primary")?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        close.current();
      } else if (e.key === "Tab" && sheet.current) {
        const inside = [...sheet.current.querySelectorAll<HTMLElement>(FOCUSABLE)];
        const at = inside.indexOf(document.activeElement as HTMLElement);
        const next = inside[(at + (e.shiftKey ? -1 : 1) + inside.length) % inside.length];
        e.preventDefault();
        next?.focus();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
    };
  }, []);
  const note = NEWS[0]!;
  return (
    <div class="news-backdrop">
      <div class="news-sheet" ref={sheet} role="dialog" aria-modal="true" aria-label="What's new">
        <h2 class="news-title">{note.title}</h2>
        <div class="news-version">{newsFooter(note)}</div>
        <ul class="news-items">
          {newsItems(note, platform).map((item) => (
            <li key={item}>{item}</li>
          ))}
        </ul>
        <button type="button" class="btn primary" onClick={onClose}>
          Got it
        </button>
      </div>
    </div>
  );
}
