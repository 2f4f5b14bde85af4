import type { JSX } from "preact";
import { LineIcon } from "./controls/Icon";

const DROP = "M8 2.2C8 2.2 3.8 7 3.8 9.9A4.2 4.2 0 0 0 12.2 9.9C12.2 7 8 2.2 8 2.2Z";

const DRINK_ICONS: Record<string, string> = {
  tea: "M3 6.5H11V10A3.5 3.5 0 0 1 7.5 13.5H6.5A3.5 3.5 0 0 1 3 10ZM11 7.5H11.8A1.5 1.5 0 0 1 11.8 10.5H11M7 6.5V2.8L10 3.6M9.6 3.6H12.4V6H9.6Z",
  coffee:
    "M3 6.5H10.5V11.5A2 2 0 0 1 8.5 13.5H5A2 2 0 0 1 3 11.5ZM10.5 7.5H11.5A1.75 1.75 0 0 1 11.5 11H10.5M5.5 2.2Q4.8 3.3 5.5 4.4M8 2.2Q7.3 3.3 8 4.4",
  juice: "M4 5H12L11 14H5ZM4.4 8.8H11.6M8.6 5L9.6 1.8H12.4",
  milk: "M5 6L6.5 3.6V2H9.5V3.6L11 6V14H5ZM5 6H11",
  sparkling:
    "M5 2H11L10 14H6ZM7.2 11.2A.8.8 0 1 0 8.8 11.2A.8.8 0 1 0 7.2 11.2ZM8.1 8A.6.6 0 1 0 9.3 8A.6.6 0 1 0 8.1 8ZM6.9 5.4A.5.5 0 1 0 7.9 5.4A.5.5 0 1 0 6.9 5.4Z",
};

/** One line icon per drink kind; water, other and anything unknown draw a drop. */
export function DrinkIcon({ kind = "water", size = 16 }: { kind?: string; size?: number }): JSX.Element {
  const d = Object.prototype.hasOwnProperty.call(DRINK_ICONS, kind) ? DRINK_ICONS[kind]! : DROP;
  return <LineIcon d={d} size={size} />;
}
