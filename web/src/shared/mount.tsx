import type { ComponentType } from "preact";
import { render } from "preact";
import "./fonts.css";
import "./base.css";
import { createBridge, type Bridge } from "./bridge";
import { webkitTransport } from "./transport";

/** The embedded faces, as fonts.css declares them. */
export const PAGE_FACES = ['400 1em "Inter"', '600 1em "Inter"', '800 1em "Nunito"', '600 1em "Fredoka"'] as const;

/**
 * Mounts a page's root into #root with the Bridge as its only property. The
 * root renders at once (its first snapshot is asked for meanwhile) but stays
 * hidden until the embedded faces are loaded: the first frame that shows text
 * shows it in the page's own fonts, never in a system face swapped out a few
 * milliseconds later. Before that the window shows its background, as it does
 * until the first snapshot anyway. The faces are local files, so this takes
 * a frame or two; a face that fails to load shows the text in its fallback.
 * Hidden by opacity, not visibility: an element under visibility: hidden
 * cannot take focus, so a field a page focuses as it first renders would be
 * left unfocused whenever the faces came later than that render.
 */
export function mount(Root: ComponentType<{ bridge: Bridge }>): void {
  const el = document.getElementById("root");
  if (!el) return;
  const fonts = document.fonts as FontFaceSet | undefined;
  if (fonts) {
    el.style.opacity = "0";
    const show = () => el.style.removeProperty("opacity");
    void Promise.all(PAGE_FACES.map((face) => fonts.load(face))).then(show, show);
  }
  render(<Root bridge={createBridge(webkitTransport())} />, el);
}
