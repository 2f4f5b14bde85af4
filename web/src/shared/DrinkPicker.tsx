import type { JSX } from "preact";
import { AmountStepper } from "./AmountStepper";
import { DrinkIcon } from "./DrinkIcon";
import { DRINK_KINDS, drinkLabel } from "./tables";
import type { DrinkKind, Unit } from "./types";

export interface DrinkPickerProps {
  kind: DrinkKind;
  ml: number;
  unit: Unit;
  onKind: (kind: DrinkKind) => void;
  onMl: (ml: number) => void;
  onLog: () => void;
}

/** Kind buttons, the amount and the log button; the page owns kind and amount. */
export function DrinkPicker({ kind, ml, unit, onKind, onMl, onLog }: DrinkPickerProps): JSX.Element {
  return (
    <div class="picker">
      <div class="picker-kinds" role="radiogroup" aria-label="Drink">
        {DRINK_KINDS.map((row) => (
          <button
            type="button"
            key={row.kind}
            role="radio"
            aria-checked={row.kind === kind}
            aria-label={row.label}
            title={row.label}
            class={`picker-kind${row.kind === kind ? " selected" : ""}`}
            onClick={() => onKind(row.kind)}
          >
            <DrinkIcon kind={row.kind} size={17} />
          </button>
        ))}
      </div>
      <div class="picker-row">
        <AmountStepper ml={ml} unit={unit} drink={drinkLabel(kind)} onChange={onMl} />
        <button type="button" class="btn primary" onClick={onLog}>
          Cheers!
        </button>
      </div>
    </div>
  );
}
