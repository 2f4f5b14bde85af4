import type { JSX } from "preact";
import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { Icon } from "../../shared/controls/Icon";
import { DrinkIcon } from "../../shared/DrinkIcon";
import { DRINK_KINDS, drinkLabel } from "../../shared/tables";
import type { DrinkKind } from "../../shared/types";

/** The drink the glass buttons add, picked from a menu. */
export function KindMenu({ kind, onKind }: { kind: DrinkKind; onKind: (k: DrinkKind) => void }): JSX.Element {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);
  // Listens from the moment the list is in the page, before it is painted: a key pressed as
  // soon as the menu shows (Escape at once) must not slip past an effect still waiting for a frame.
  useLayoutEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) setOpen(false);
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") setOpen(false);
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
      <button type="button" class="btn kind-button" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)}>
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
                onClick={() => {
                  onKind(row.kind);
                  setOpen(false);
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
