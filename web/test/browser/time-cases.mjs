// Times typed into the active hours' fields after a click on the hour (typed once
// the field shows its hour selected, as a person sees it before typing), and
// what the page stores (null: nothing). Keys are characters or named keys.
// Shared by the Chromium and WebKitGTK suites: the field behaves the same in both.
// The stored start is 09:00 and the end 18:00.
export const TIME_CASES = [
  ["From", ["0", "7", "3", "0"], 450],
  ["From", ["7", "3", "0"], 450],
  ["From", ["7", ":", "3", "0"], 450],
  ["From", ["0", "7", " ", "3", "0"], 450],
  ["From", ["0", "0", "0", "0"], 0],
  ["From", ["2", "4", "0", "0"], null],
  ["From", ["7", ":", "7", "5"], null],
  ["From", ["2", "5"], null],
  ["From", ["1", "Tab", "4", "5"], 105],
  ["From", ["7", "Tab"], 420],
  ["From", ["ArrowUp", "ArrowUp"], 660],
  ["From", ["ArrowRight", "ArrowDown"], 599],
  ["From", ["Backspace"], null],
  ["From", ["Backspace", "8"], 480],
  ["Until", ["2", "4", "0", "0"], 1440],
  ["Until", ["0", "0", "0", "0"], 1440],
  ["Until", ["2", "4", "3", "0"], null],
];

/** The key of a time field's setting. */
export const TIME_SETTING = { From: "workStartMin", Until: "workEndMin" };

/** In the page: whether the field (an element, or a selector) has the focus and shows its hour selected. */
export function hourSelected(field) {
  const el = typeof field === "string" ? document.querySelector(field) : field;
  return el !== null && el === document.activeElement && el.selectionStart === 0 && el.selectionEnd === 2;
}
