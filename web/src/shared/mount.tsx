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
/**
 * Resolves once every linked stylesheet has loaded (or failed). The engine may
 * run the page's script before its stylesheet is in, and until then the faces
 * are not declared: asking for them would find nothing and answer at once.
 */
function stylesheetsIn(): Promise<unknown> {
  const pending = [...document.querySelectorAll<HTMLLinkElement>('link[rel="stylesheet"]')].filter((l) => !l.sheet);
  return Promise.all(
    pending.map(
      (link) =>
        new Promise((done) => {
          link.addEventListener("load", done, { once: true });
          link.addEventListener("error", done, { once: true });
        }),
    ),
  );
}

export function mount(Root: ComponentType<{ bridge: Bridge }>): void {
  const el = document.getElementById("root");
  if (!el) return;
  const fonts = document.fonts as FontFaceSet | undefined;
  if (fonts) {
    el.style.opacity = "0";
    const show = () => el.style.removeProperty("opacity");
    void stylesheetsIn()
      .then(() => Promise.all(PAGE_FACES.map((face) => fonts.load(face))))
      .then(show, show);
  }
  render(<Root bridge={createBridge(webkitTransport())} />, el);
}
