// Times typed into the active hours' fields after a click on the hour, and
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
