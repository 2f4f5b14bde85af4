import type { JSX } from "preact";
import { useLayoutEffect, useRef } from "preact/hooks";
import { NEWS, newsFooter, newsItems } from "../shared/tables";

/**
 * "What's new" over the pane, as a modal dialog: the native one, shown modal, which WebKitGTK
 * tells a screen reader is modal and whose page behind it drops out of the accessibility tree
 * (an element with the dialog role and aria-modal is neither). Focus moves in and Tab stays
 * inside while it shows (the dashboard keeps Tab among a modal dialog's controls), Escape
 * closes it as "Got it" does. The shell gives focus back to where it was.
 */
export function NewsSheet({ platform, onClose }: { platform: string; onClose: () => void }): JSX.Element {
  const sheet = useRef<HTMLDialogElement>(null);
  const close = useRef(onClose);
  close.current = onClose;
  useLayoutEffect(() => {
    const dialog = sheet.current;
    if (dialog && !dialog.open) dialog.showModal();
    sheet.current?.querySelector<HTMLElement>(".btn.primary")?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        close.current();
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => {
      window.removeEventListener("keydown", onKey, true);
    };
  }, []);
  const note = NEWS[0]!;
  return (
    <>
      <div class="news-backdrop" />
      <dialog
        class="news-sheet"
        ref={sheet}
        aria-modal="true"
        aria-label="What's new"
        onCancel={(e) => {
          // Closed by the page's state, not by the dialog itself.
          e.preventDefault();
          close.current();
        }}
      >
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
      </dialog>
    </>
  );
}
