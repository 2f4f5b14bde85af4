import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";
import { ozToMl } from "../../shared/format";

/** Keeps digits and one decimal point. */
export const amountText = (text: string): string => {
  const kept = text.replace(/[^0-9.]/g, "");
  const dot = kept.indexOf(".");
  return dot < 0 ? kept : kept.slice(0, dot + 1) + kept.slice(dot + 1).replace(/\./g, "");
};

/** "Other": a field for an amount of the user's own, in their unit. */
export function OtherForm({ unit, onLog }: { unit: "ml" | "oz"; onLog: (ml: number) => void }): JSX.Element {
  const [open, setOpen] = useState(false);
  const [text, setText] = useState("");
  const field = useRef<HTMLInputElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  // Closed by a submit or Escape, focus goes back to "Other"; closed by leaving, it stays where it went.
  const refocus = useRef(false);
  const value = Number(text);
  const ok = text !== "" && Number.isFinite(value) && value > 0;
  useEffect(() => {
    if (open) field.current?.focus();
    else if (refocus.current) button.current?.focus();
    refocus.current = false;
  }, [open]);
  const close = (back = true) => {
    refocus.current = back;
    setOpen(false);
    setText("");
  };
  if (!open) {
    return (
      <button type="button" ref={button} class="btn glass other" onClick={() => setOpen(true)}>
        Other
      </button>
    );
  }
  return (
    <form
      class="other-form"
      onSubmit={(e) => {
        e.preventDefault();
        if (!ok) return;
        onLog(unit === "oz" ? ozToMl(value) : Math.round(value));
        close();
      }}
    >
      <input
        ref={field}
        class="field other-field"
        type="text"
        inputMode="decimal"
        placeholder="Amount"
        aria-label={`Amount in ${unit}`}
        value={text}
        onInput={(e) => {
          const t = amountText(e.currentTarget.value);
          setText(t);
          if (e.currentTarget.value !== t) e.currentTarget.value = t;
        }}
        onKeyDown={(e) => {
          if (e.key === "Escape") {
            e.preventDefault();
            close();
          }
        }}
        onBlur={() => {
          if (field.current?.value === "") close(false);
        }}
      />
      <span class="other-unit">{unit}</span>
      <button type="submit" class="btn primary" disabled={!ok}>
        Add
      </button>
    </form>
  );
}
