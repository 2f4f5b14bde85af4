import { cleanup } from "@testing-library/preact";
import { afterEach, vi } from "vitest";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// happy-dom lets any element take the focus; a browser lets only those that can: controls that
// are not disabled, links, and what has a tabindex or is editable. Tests here focus as a browser
// does, so a heading that lost its tabindex is not focused in them either.
const FOCUSABLE =
  'a[href], area[href], button:not(:disabled), input:not(:disabled):not([type="hidden"]), select:not(:disabled), ' +
  'textarea:not(:disabled), iframe, summary, [tabindex], [contenteditable=""], [contenteditable="true"]';
if (typeof HTMLElement !== "undefined") {
  const focusAnything = HTMLElement.prototype.focus;
  HTMLElement.prototype.focus = function focus(this: HTMLElement, options?: FocusOptions) {
    if (this.matches(FOCUSABLE)) focusAnything.call(this, options);
  };
}
