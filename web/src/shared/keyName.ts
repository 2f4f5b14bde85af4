/**
 * The key a keyboard event stands for. WebKitGTK may name Shift+Tab "Unidentified" (X11 sends it
 * as a key of its own, ISO_Left_Tab), with the Tab key as its code: it is Tab, held with Shift.
 */
export function keyName(e: Pick<KeyboardEvent, "key" | "code">): string {
  return e.key === "Unidentified" && e.code === "Tab" ? "Tab" : e.key;
}
