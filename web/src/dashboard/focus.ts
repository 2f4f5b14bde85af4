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
