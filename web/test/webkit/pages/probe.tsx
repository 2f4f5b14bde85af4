// A test-only page built beside the real ones: the shared parts the WebKitGTK
// suite checks, mounted the way a page mounts them, without depending on how
// the dashboard, island or pet pages are laid out.
//   ?view=recorder                       the shortcut recorder over the fake core (worded for the
//                                        snapshot's platform, as the pages word it), a text field
//                                        and a window-drag region with a label inside it
//   ?view=mascot&mood=M&hat=H&size=N     one large character
import type { JSX } from "preact";
import type { Bridge } from "../../../src/shared/bridge";
import { Mascot } from "../../../src/shared/Mascot";
import { mount } from "../../../src/shared/mount";
import { ShortcutRecorder } from "../../../src/shared/ShortcutRecorder";
import { DRAG_REGION_ATTRIBUTE } from "../../../src/shared/transport";
import { useAppState } from "../../../src/shared/useAppState";
import type { Mood } from "../../../src/shared/types";

const query = new URLSearchParams(location.search);

function Recorder({ bridge }: { bridge: Bridge }): JSX.Element | null {
  const state = useAppState(bridge);
  if (!state) return null;
  return (
    <main style={{ padding: "24px", color: "#fff", fontFamily: "Inter" }}>
      {/* No context menu: it would take the pointer from the page, as it does from a user. */}
      <header {...{ [DRAG_REGION_ATTRIBUTE]: "" }} onContextMenu={(e) => e.preventDefault()} style={{ height: "48px", padding: "12px", background: "#1c2230" }}>
        <span class="label">Pluvo</span>
      </header>
      <ShortcutRecorder value={state.settings.shortcut} onSave={bridge.setShortcut} platform={state.layout.platform} />
      <input aria-label="Note" style={{ marginTop: "24px" }} />
    </main>
  );
}

function Character(): JSX.Element {
  return (
    <main style={{ padding: "40px", background: "#0b0d10" }}>
      <Mascot
        mood={(query.get("mood") ?? "idle") as Mood}
        hat={query.get("hat") ?? "none"}
        size={Number(query.get("size") ?? 300)}
        fill={0.6}
      />
      <p style={{ color: "#fff", fontFamily: "Fredoka", fontWeight: 600, fontSize: "28px" }}>Pluvo is here</p>
    </main>
  );
}

mount(({ bridge }) => (query.get("view") === "mascot" ? <Character /> : <Recorder bridge={bridge} />));
