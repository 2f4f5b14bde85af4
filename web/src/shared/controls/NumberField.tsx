import type { JSX } from "preact";
import { useEffect, useRef, useState } from "preact/hooks";

export interface NumberFieldProps {
  value: number;
  /** May return the command's promise: once it settles the field shows the stored value again. */
  onChange: (value: number) => unknown;
  suffix?: string;
  width?: number;
  label: string;
  min?: number;
  max?: number;
}

const isThenable = (v: unknown): v is PromiseLike<unknown> =>
  typeof v === "object" && v !== null && typeof (v as { then?: unknown }).then === "function";

/**
 * A whole-number field that commits when it is left. The core has the last
 * word on what is stored: when it keeps a different value than the one sent
 * (it clamps, or the command fails), no new value arrives from outside, so the
 * field goes back to the stored value once the commit has been answered.
 */
export function NumberField({ value, onChange, suffix, width = 76, label, min = 1, max = 5000 }: NumberFieldProps): JSX.Element {
  const [text, setText] = useState(String(value));
  const input = useRef<HTMLInputElement>(null);
  const stored = useRef(value);
  stored.current = value;

  useEffect(() => setText(String(value)), [value]);

  const show = (t: string) => {
    setText(t);
    // Preact skips an unchanged state; the element may still hold other text.
    if (input.current && input.current.value !== t) input.current.value = t;
  };

  const commit = () => {
    const n = text === "" ? Number.NaN : Math.round(Number(text));
    if (!(n >= min)) {
      show(String(stored.current));
      return;
    }
    const next = Math.min(max, n);
    show(String(next));
    if (next === stored.current) return;
    const answer = onChange(next);
    if (isThenable(answer)) {
      const resync = () => {
        if (document.activeElement !== input.current) show(String(stored.current));
      };
      answer.then(resync, resync);
    }
  };

  return (
    <span class="number-field">
      <input
        ref={input}
        class="field"
        type="text"
        inputMode="numeric"
        aria-label={label}
        style={{ width: `${width}px` }}
        value={text}
        onInput={(e) => show(e.currentTarget.value.replace(/[^0-9]/g, ""))}
        onKeyDown={(e) => {
          if (e.key === "Enter") e.currentTarget.blur();
        }}
        onBlur={commit}
      />
      {suffix && <div class="number-field-suffix">{suffix}</div>}
    </span>
  );
}
