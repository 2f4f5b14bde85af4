import type { JSX } from "preact";
import { Switch } from "../../shared/controls/basic";
import { formatAmount } from "../../shared/format";
import { ShortcutRecorder } from "../../shared/ShortcutRecorder";
import { packagedLogin } from "../../shared/texts";
import type { WelcomeFlow } from "./useWelcomeFlow";

/** The global shortcut and opening at login; the last step. */
export function KeysStep({ flow }: { flow: WelcomeFlow }): JSX.Element {
  const { working, snap, bridge, home, drank, edit, commit } = flow;
  return (
    <>
      <h1 class="flow-title">{drank ? "Got it. One more glass down." : "Add a drink from anywhere."}</h1>
      <p class="flow-text">
        {home === "tucked"
          ? "Your shortcut opens the quick log at the edge: pick the drink and amount, then press it again to log."
          : `Press your shortcut in any app to log ${formatAmount(working.glasses[1] ?? 250, working.unit)} of water right away.`}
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
