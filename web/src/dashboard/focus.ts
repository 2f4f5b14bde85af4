import { keyName } from "../shared/keyName";

/**
 * Moves the keyboard focus to the first element of `root` that matches, a heading included (it
 * takes focus from code only, never from Tab). Without it focus would fall to the document when
 * what held it goes away.
 */
export function focusFirst(root: ParentNode | null | undefined, selector: string): boolean {
  const el = root?.querySelector<HTMLElement>(selector);
  if (!el) return false;
  if (!el.hasAttribute("tabindex") && !el.matches("button, input, a[href], select, textarea")) el.tabIndex = -1;
  el.focus({ preventScroll: true });
  return document.activeElement === el;
}

/** Whether Enter on this element does something of its own (a button, a link, a tab...). */
export function enterActivates(target: EventTarget | null): boolean {
  return (
    target instanceof Element &&
    target.closest(
      'button, a[href], input[type="button"], input[type="submit"], input[type="reset"], [role="button"], [role="menuitem"], [role="menuitemradio"], [role="tab"], [role="radio"]',
    ) !== null
  );
}

const CANDIDATES = 'button, a[href], input, select, textarea, [tabindex], [contenteditable="true"]';

/** What Tab visits inside root, in document order: enabled, shown, not inert, tabindex not negative. */
export function tabStops(root: ParentNode): HTMLElement[] {
  return [...root.querySelectorAll<HTMLElement>(CANDIDATES)].filter(
    (el) =>
      el.tabIndex >= 0 &&
      !(el as HTMLButtonElement).disabled &&
      el.closest("[inert]") === null &&
      (el as HTMLInputElement).type !== "hidden" &&
      el.checkVisibility({ visibilityProperty: true }),
  );
}

/**
 * Tab and Shift+Tab go round the controls of root instead of leaving it: out of an open modal
 * dialog, or out of the page, where the window's web view would take focus itself and a screen
 * reader would hear an empty stop. Returns whether it moved the focus (the key is then the
 * page's). In a dialog every Tab is taken, so focus cannot slip to the page behind it.
 */
export function tabAround(e: KeyboardEvent, root: HTMLElement, everyStep: boolean): boolean {
  if (keyName(e) !== "Tab" || e.ctrlKey || e.altKey || e.metaKey) return false;
  const stops = tabStops(root);
  const at = document.activeElement;
  let next: HTMLElement | undefined;
  if (!(at instanceof HTMLElement) || !root.contains(at) || at === root) {
    next = e.shiftKey ? stops.at(-1) : stops[0];
  } else {
    const following = (el: HTMLElement) => (at.compareDocumentPosition(el) & Node.DOCUMENT_POSITION_FOLLOWING) !== 0;
    const step = e.shiftKey ? stops.filter((el) => el !== at && !following(el)).at(-1) : stops.find((el) => el !== at && following(el));
    if (step && !everyStep) return false;
    next = step ?? (e.shiftKey ? stops.at(-1) : stops[0]);
  }
  if (!next) return false;
  e.preventDefault();
  next.focus();
  return true;
}
