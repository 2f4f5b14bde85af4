import type { JSX } from "preact";

// Line drawings on a 16-unit grid; several sub-paths per icon keep each one a single path.
const ICONS: Record<string, string> = {
  today: "M8 2.2C8 2.2 3.8 7 3.8 9.9A4.2 4.2 0 0 0 12.2 9.9C12.2 7 8 2.2 8 2.2Z",
  history: "M2.5 13.5H13.5M4.5 11V8M8 11V4.5M11.5 11V6.5",
  buddy: "M8 5.2C11 5.2 12.8 6.8 12.8 9.5C12.8 12.3 11.2 14 8 14C4.8 14 3.2 12.3 3.2 9.5C3.2 6.8 5 5.2 8 5.2ZM9.6 5.4L10.1 2.2H12.6",
  bell: "M4 11.5V7.5A4 4 0 0 1 12 7.5V11.5L13 12.5H3ZM6.7 14.2H9.3",
  gear: "M2.5 5H13.5M2.5 11H13.5M5.5 3V7M10.5 9V13",
  flame:
    "M8 14C5.5 14 4 12.3 4 10.2C4 7.5 6.5 6.3 6.8 3.2C8.8 4.5 9.4 6.3 9.2 7.6C10 7 10.4 6.3 10.5 5.6C11.6 6.8 12 8.3 12 10.2C12 12.3 10.5 14 8 14Z",
  play: "M5 3.5L12 8L5 12.5Z",
  plus: "M8 3.5V12.5M3.5 8H12.5",
  minus: "M3.5 8H12.5",
  undo: "M5.5 4L2.5 7L5.5 10M2.5 7H10A3.5 3.5 0 0 1 10 14H7",
  pause: "M5.5 3.5V12.5M10.5 3.5V12.5",
  lock: "M4 7.5H12V13.5H4ZM5.8 7.5V5.3A2.2 2.2 0 0 1 10.2 5.3V7.5",
  check: "M3.5 8.5L6.5 11.5L12.5 4.5",
  chevron: "M4 6L8 10L12 6",
  right: "M3 8H13M9 4L13 8L9 12",
  walk: "M3 14C6 12.5 5 9.5 8 8S10.5 4 13 2.5M4.6 7.2H4.61M7.2 4.4H7.21M10.8 11.2H10.81M13.2 8.2H13.21",
  dice: "M4.5 2.5H11.5A2 2 0 0 1 13.5 4.5V11.5A2 2 0 0 1 11.5 13.5H4.5A2 2 0 0 1 2.5 11.5V4.5A2 2 0 0 1 4.5 2.5ZM5.7 5.7H5.71M10.3 5.7H10.31M8 8H8.01M5.7 10.3H5.71M10.3 10.3H10.31",
};

export const ICON_NAMES = Object.keys(ICONS);

export function LineIcon({ d, size = 16 }: { d: string; size?: number }): JSX.Element {
  return (
    <svg
      class="icon"
      viewBox="0 0 16 16"
      width={size}
      height={size}
      fill="none"
      stroke="currentColor"
      stroke-width={1.5}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
    >
      <path d={d} />
    </svg>
  );
}

/** A named line icon; an unknown name draws nothing. */
export function Icon({ name, size = 16 }: { name: string; size?: number }): JSX.Element | null {
  const d = Object.prototype.hasOwnProperty.call(ICONS, name) ? ICONS[name] : undefined;
  return d ? <LineIcon d={d} size={size} /> : null;
}
