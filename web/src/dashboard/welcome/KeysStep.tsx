import type { JSX } from "preact";
import { Switch } from "../../shared/controls/basic";
import { formatAmount } from "../../shared/format";
import { shortcutRoute } from "../../shared/shortcut";
import { ShortcutRecorder } from "../../shared/ShortcutRecorder";
import { packagedLogin } from "../../shared/texts";
import type { Settings } from "../../shared/types";
import type { WelcomeFlow } from "./useWelcomeFlow";

/** What the shortcut will do once the flow is done, as the core routes it (and Settings says). */
export function keysHint(s: Settings): string {
  switch (shortcutRoute(s)) {
    case "island":
      return "Press your shortcut in any app to open the island: pick the drink and amount, then press it again to log.";
    case "edge":
      return "Your shortcut opens the quick log at the edge: pick the drink and amount, then press it again to log.";
    default:
      return `Press your shortcut in any app to log ${formatAmount(s.glasses[1] ?? 250, s.unit)} of water right away.`;
  }
}

/** The global shortcut and opening at login; the last step. */
export function KeysStep({ flow }: { flow: WelcomeFlow }): JSX.Element {
  const { working, snap, bridge, drank, edit, commit } = flow;
  return (
    <>
      <h1 class="flow-title">{drank ? "Got it. One more glass down." : "Add a drink from anywhere."}</h1>
      <p class="flow-text">
{keysHint(working)}
      </p>
      <div class="flow-row">
        <div class="flow-label">Shortcut</div>
        <div class={working.hotkey ? "" : "dim"}>
          <ShortcutRecorder
            value={working.shortcut}
            platform={snap.layout.platform}
            onSave={(keys) =>
              bridge.setShortcut(keys).then((err) => {
                if (err === null) edit({ shortcut: keys });
                return err;
              })
            }
          />
        </div>
        <Switch label="Use the shortcut" checked={working.hotkey} onChange={(hotkey) => commit({ hotkey })} />
      </div>
      <div class="flow-row">
        {snap.packaged ? (
          <>
            <div class="flow-label">Opens at login</div>
            <div class="muted">{packagedLogin(snap.layout.platform).setBy}</div>
          </>
        ) : (
          <>
            <div class="flow-label">Open Pluvo at login</div>
            <Switch label="Open Pluvo at login" checked={working.launchAtLogin} onChange={(launchAtLogin) => commit({ launchAtLogin })} />
          </>
        )}
      </div>
    </>
  );
}
