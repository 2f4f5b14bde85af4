import type { JSX } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../../shared/controls/Icon";
import { DrinkIcon } from "../../shared/DrinkIcon";
import { keyName } from "../../shared/keyName";
import { DRINK_KINDS, drinkLabel } from "../../shared/tables";
import type { DrinkKind } from "../../shared/types";

/** Keys that move through the open list: to an index from the current one (of n). */
const MOVES: Record<string, (i: number, n: number) => number> = {
  ArrowDown: (i, n) => (i + 1) % n,
  ArrowUp: (i, n) => (i - 1 + n) % n,
  Home: () => 0,
  End: (_, n) => n - 1,
};

/** The drink the glass buttons add, picked from a menu; arrow keys move through it. */
export function KindMenu({ kind, onKind }: { kind: DrinkKind; onKind: (k: DrinkKind) => void }): JSX.Element {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const items = () => [...(box.current?.querySelectorAll<HTMLElement>(".kind-item") ?? [])];
  // Closed from the keyboard or by a pick, focus goes back to the button, not to the document.
  const close = (refocus: boolean) => {
    setOpen(false);
    if (refocus) button.current?.focus();
  };
  // Listens from the moment the list is in the page, before it is painted: a key pressed as
  // soon as the menu shows (Escape at once) must not slip past an effect still waiting for a frame.
  useLayoutEffect(() => {
    if (!open) return;
    items()[Math.max(0, DRINK_KINDS.findIndex((r) => r.kind === kind))]?.focus();
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) close(false);
    };
    const onKey = (e: KeyboardEvent) => {
      const move = MOVES[e.key];
      if (e.key === "Escape") {
        e.preventDefault();
        close(true);
      } else if (keyName(e) === "Tab") {
        close(false);
      } else if (move) {
        // The page must not scroll under the list.
        e.preventDefault();
        const all = items();
        all[move(all.indexOf(document.activeElement as HTMLElement), all.length)]?.focus();
      }
    };
    document.addEventListener("mousedown", onDown);
    window.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("mousedown", onDown);
      window.removeEventListener("keydown", onKey);
    };
  }, [open]);
  return (
    <div class="kind-menu" ref={box}>
      <button
        type="button"
        ref={button}
        class="btn kind-button"
        aria-haspopup="menu"
        aria-expanded={open ? "true" : "false"}
        onClick={() => setOpen(!open)}
        onKeyDown={(e) => {
          if (!open && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
            // The list listens from the moment it shows; this press only opens it.
            e.preventDefault();
            e.stopPropagation();
            setOpen(true);
          }
        }}
      >
        <DrinkIcon kind={kind} />
        <span>{drinkLabel(kind)}</span>
        <Icon name="chevron" size={14} />
      </button>
      {open && (
        <ul class="kind-list" role="menu" aria-label="Drink">
          {DRINK_KINDS.map((row) => (
            <li key={row.kind} role="none">
              <button
                type="button"
                role="menuitemradio"
                aria-checked={row.kind === kind}
                class="kind-item"
                tabIndex={-1}
                onClick={() => {
                  onKind(row.kind);
                  close(true);
                }}
              >
                <DrinkIcon kind={row.kind} />
                <span>{row.label}</span>
                <span class="kind-check">{row.kind === kind && <Icon name="check" size={14} />}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
