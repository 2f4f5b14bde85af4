import type { JSX } from "preact";
import { useRef } from "preact/hooks";
import { NumberField } from "../shared/controls/NumberField";
import { Slider } from "../shared/controls/Slider";
import { Section, Segmented, SettingsRow, Switch } from "../shared/controls/basic";
import { formatAmount } from "../shared/format";
import { shortcutRoute } from "../shared/shortcut";
import { ShortcutRecorder } from "../shared/ShortcutRecorder";
import { packagedLogin } from "../shared/texts";
import { version } from "../../package.json";
import { NEWS, newsFooter, newsItems } from "../shared/tables";
import type { IslandLayout, Nudge, RemindMode, Settings, StateSnapshot, Unit } from "../shared/types";
import type { SettingsPart } from "./address";
import { DayLine } from "./DayLine";
import { DayToggles } from "./DayToggles";
import { HoursFields } from "./HoursFields";
import type { PageProps } from "./Shell";

const ignore = () => undefined;

const TABS: readonly (readonly [SettingsPart, string])[] = [
  ["reminders", "Reminders"],
  ["drinks", "Goal & drinks"],
  ["general", "General"],
];

export const intervalLabel = (n: number): string => (n < 60 ? `${n} min` : `${n / 60} h`);

/**
 * Only a platform whose window system can keep a window out of screen
 * captures gets the switch; on X11 any client may read the screen.
 */
export const canHideFromCapture = (layout: IslandLayout): boolean => layout.platform === "windows";

/** How the shortcut acts, as the core routes it. */
export function shortcutHint(s: Settings): string {
  switch (shortcutRoute(s)) {
    case "island":
      return "Press it in any app to open the island: pick the drink and amount, then press it again to log.";
    case "edge":
      return "Press it in any app to open the quick log at the edge: pick the drink and amount, then press it again to log.";
    default:
      return `Press it in any app to log ${formatAmount(s.glasses[1] ?? 250, s.unit)} of water right away.`;
  }
}

/** Sends the change; the promise settles once the core has answered. */
type Set = (patch: Partial<Settings>) => Promise<void>;

function Reminders({ snap, set, onTest }: { snap: StateSnapshot; set: Set; onTest: () => void }): JSX.Element {
  const s = snap.settings;
  const nudgeHint: Record<Nudge, string> = {
    gentle: "One nudge per dry spell, then Pluvo just sulks quietly.",
    normal: "Up to two nudges, then it waits for you.",
    persistent: "Up to three nudges. Still never during calls.",
  };
  return (
    <>
      <DayLine snap={snap} onTest={onTest} />
      <Section title="Style">
        <SettingsRow
          label="Remind me"
          hint={
            s.remindMode === "smart"
              ? "Only when you fall behind your pace and haven't sipped for 40 minutes. Fewer, better-timed nudges."
              : `Every ${s.intervalMin} minutes after your last sip, at the next natural pause.`
          }
          control={
            <Segmented<RemindMode>
              label="Remind me"
              value={s.remindMode}
              options={[
                ["smart", "Smart pace"],
                ["interval", "On a timer"],
              ]}
              onChange={(remindMode) => set({ remindMode })}
            />
          }
        />
        {s.remindMode === "interval" && (
          <SettingsRow
            label="Every"
            control={
              <Segmented<number>
                label="Every"
                value={s.intervalMin}
                options={[30, 45, 60, 90, 120].map((n) => [n, intervalLabel(n)] as const)}
                onChange={(intervalMin) => set({ intervalMin })}
              />
            }
          />
        )}
        <SettingsRow
          label="Nudge strength"
          hint={nudgeHint[s.nudge] ?? ""}
          control={
            <Segmented<Nudge>
              label="Nudge strength"
              value={s.nudge}
              options={[
                ["gentle", "Gentle"],
                ["normal", "Normal"],
                ["persistent", "Persistent"],
              ]}
              onChange={(nudge) => set({ nudge })}
            />
          }
        />
      </Section>
      <Section title="Active hours">
        <SettingsRow
          label="Hours"
          hint="Pluvo only nudges inside these hours."
          control={
            <div class="hours">
              <HoursFields
                start={s.workStartMin}
                end={s.workEndMin}
                between="to"
                onStart={(workStartMin) => set({ workStartMin })}
                onEnd={(workEndMin) => set({ workEndMin })}
              />
            </div>
          }
        />
        <SettingsRow
          label="Days"
          control={<DayToggles days={s.workDays} onChange={(workDays) => set({ workDays })} />}
        />
      </Section>
      <Section title="Stay quiet">
        <SettingsRow
          label="During calls"
          hint="Microphone or camera in use."
          control={<Switch label="Quiet during calls" checked={s.pauseInCalls} onChange={(pauseInCalls) => set({ pauseInCalls })} />}
        />
        <SettingsRow
          label="In full-screen apps"
          hint="Presentations, games, focused full-screen work. Pluvo hides too."
          control={
            <Switch
              label="Quiet in full-screen apps"
              checked={s.pauseInFullscreen}
              onChange={(pauseInFullscreen) => set({ pauseInFullscreen })}
            />
          }
        />
      </Section>
    </>
  );
}

function Drinks({
  s,
  set,
  setShortcut,
  platform,
}: {
  s: Settings;
  set: Set;
  setShortcut: (keys: string) => Promise<string | null>;
  platform: string;
}): JSX.Element {
  return (
    <>
      <Section title="Goal">
        <SettingsRow
          label="Daily goal"
          hint="Start low. You can always raise it."
          control={
            <Slider
              label="Daily goal"
              value={s.goalMl}
              min={1000}
              max={4500}
              step={50}
              format={(v) => formatAmount(v, s.unit)}
              onChange={(goalMl) => set({ goalMl })}
            />
          }
        />
        <SettingsRow
          label="Units"
          control={
            <Segmented<Unit>
              label="Units"
              value={s.unit}
              options={[
                ["ml", "Millilitres"],
                ["oz", "Ounces"],
              ]}
              onChange={(unit) => set({ unit })}
            />
          }
        />
      </Section>
      <Section title="Logging">
        <SettingsRow
          label="Glass sizes"
          hint="The three quick buttons, keys 1, 2 and 3 on Today. In ml."
          control={
            <div class="glasses">
              {[0, 1, 2].map((i) => (
                <NumberField
                  key={i}
                  label={`Glass ${i + 1}`}
                  value={s.glasses[i] ?? 0}
                  max={2000}
                  suffix="ml"
                  onChange={(v) => set({ glasses: s.glasses.map((old, j) => (j === i ? v : old)) })}
                />
              ))}
            </div>
          }
        />
        <SettingsRow
          label="Quick log starts at"
          hint="The amount the island and the pill open with. You can change it there before logging."
          control={<NumberField label="Quick log amount" value={s.quickMl} max={2000} suffix="ml" onChange={(quickMl) => set({ quickMl })} />}
        />
      </Section>
      <Section title="Shortcut">
        <SettingsRow
          label="Use the shortcut"
          hint={shortcutHint(s)}
          control={<Switch label="Use the shortcut" checked={s.hotkey} onChange={(hotkey) => set({ hotkey })} />}
        />
        {s.hotkey && (
          <SettingsRow label="Keys" hint="Up to 3 keys." stacked control={<ShortcutRecorder value={s.shortcut} onSave={setShortcut} platform={platform} />} />
        )}
      </Section>
    </>
  );
}

function General({ snap, set, quit }: { snap: StateSnapshot; set: Set; quit: () => void }): JSX.Element {
  const s = snap.settings;
  return (
    <>
      <Section title="App">
        <SettingsRow
          label="Sounds"
          hint="A soft bloop on reminders and a pluvo when you drink. Always silent during calls."
          control={<Switch label="Sounds" checked={s.sounds} onChange={(sounds) => set({ sounds })} />}
        />
        {snap.packaged ? (
          <SettingsRow
            label="Open at login"
            hint={packagedLogin(snap.layout.platform).hint}
            control={<div class="muted">{packagedLogin(snap.layout.platform).setBy}</div>}
          />
        ) : (
          <SettingsRow
            label="Open at login"
            hint="So Pluvo is there every morning."
            control={<Switch label="Open at login" checked={s.launchAtLogin} onChange={(launchAtLogin) => set({ launchAtLogin })} />}
          />
        )}
        {canHideFromCapture(snap.layout) && (
          <SettingsRow
            label="Hide from screen sharing"
            hint="Pluvo stays visible to you but not in recordings or shared screens."
            control={
              <Switch label="Hide from screen sharing" checked={s.hideFromCapture} onChange={(hideFromCapture) => set({ hideFromCapture })} />
            }
          />
        )}
      </Section>
      <Section title="What's new">
        {NEWS.slice(0, 3).map((n) => (
          <div class="news-note" key={n.version}>
            <div class="news-note-head">
              <strong>{n.title}</strong>
              <div class="muted">{newsFooter(n)}</div>
            </div>
            <ul>
              {newsItems(n, snap.layout.platform).map((item) => (
                <li key={item}>{item}</li>
              ))}
            </ul>
          </div>
        ))}
      </Section>
      <Section title="About">
        <SettingsRow
          label="Watch the intro again"
          hint="Runs the welcome flow. Your data stays."
          control={
            <button type="button" class="btn" onClick={() => set({ onboarded: false })}>
              Replay onboarding
            </button>
          }
        />
        <SettingsRow
          label={`Pluvo ${version}`}
          hint="Everything stays on this computer. No account, no tracking."
          control={
            <button type="button" class="btn" onClick={quit}>
              Quit Pluvo
            </button>
          }
        />
      </Section>
    </>
  );
}

const tabId = (part: SettingsPart) => `settings-tab-${part}`;
const PANEL_ID = "settings-panel";

/** The tab an arrow, Home or End goes to from tab i, round the ends; none for other keys. */
export function tabAfterKey(key: string, i: number, count: number): number | undefined {
  switch (key) {
    case "ArrowLeft":
      return (i + count - 1) % count;
    case "ArrowRight":
      return (i + 1) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return undefined;
  }
}

export function SettingsPage({ bridge, snap, showPart, part }: PageProps & { part: SettingsPart }): JSX.Element {
  const s = snap.settings;
  // Always the whole record, with the change laid over what the core last published.
  const set: Set = (patch) => bridge.updateSettings({ ...s, ...patch }).catch(ignore);
  const list = useRef<HTMLDivElement>(null);
  // The tabs are one Tab stop: the arrows, Home and End choose among them and focus follows.
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.ctrlKey || e.altKey || e.metaKey || e.shiftKey) return;
    const at = TABS.findIndex(([id]) => id === part);
    const to = tabAfterKey(e.key, at, TABS.length);
    if (to === undefined) return;
    e.preventDefault();
    const [id] = TABS[to]!;
    showPart(id);
    list.current?.querySelector<HTMLElement>(`#${tabId(id)}`)?.focus();
  };
  return (
    <div class="page settings">
      <header class="page-head">
        <h1 class="page-title">Settings</h1>
      </header>
      <div class="tabs" role="tablist" aria-label="Settings" ref={list} onKeyDown={onKeyDown}>
        {TABS.map(([id, label]) => (
          <button
            type="button"
            key={id}
            id={tabId(id)}
            role="tab"
            aria-selected={id === part}
            aria-controls={id === part ? PANEL_ID : undefined}
            tabIndex={id === part ? 0 : -1}
            class={`tab${id === part ? " current" : ""}`}
            onClick={() => showPart(id)}
          >
            {label}
          </button>
        ))}
      </div>
      <div class="tab-body" role="tabpanel" id={PANEL_ID} aria-labelledby={tabId(part)} key={part}>
        {part === "reminders" && <Reminders snap={snap} set={set} onTest={() => void bridge.testReminder().catch(ignore)} />}
        {part === "drinks" && <Drinks s={s} set={set} setShortcut={(keys) => bridge.setShortcut(keys)} platform={snap.layout.platform} />}
        {part === "general" && <General snap={snap} set={set} quit={() => void bridge.quit().catch(ignore)} />}
      </div>
    </div>
  );
}
