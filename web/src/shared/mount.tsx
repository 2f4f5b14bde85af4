import type { ComponentType } from "preact";
import { render } from "preact";
import "./fonts.css";
import "./base.css";
import { createBridge, type Bridge } from "./bridge";
import { webkitTransport } from "./transport";

/** Mounts a page's root into #root with the Bridge as its only property. */
export function mount(Root: ComponentType<{ bridge: Bridge }>): void {
  const el = document.getElementById("root");
  if (el) render(<Root bridge={createBridge(webkitTransport())} />, el);
}
