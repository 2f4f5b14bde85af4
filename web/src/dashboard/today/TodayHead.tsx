import type { JSX } from "preact";
import type { Bridge } from "../../shared/bridge";
import { Icon } from "../../shared/controls/Icon";
import { greeting } from "../greeting";

const ignore = () => undefined;

/** The greeting and the date, with the test reminder and pause or resume. */
export function TodayHead({ bridge, held }: { bridge: Bridge; held: boolean }): JSX.Element {
  const now = new Date();
  return (
    <header class="page-head">
      <div>
        <h1 class="page-title">{greeting(now.getHours())}</h1>
        <div class="page-sub">
          {now.toLocaleDateString(undefined, { weekday: "long", month: "long", day: "numeric" })}
        </div>
      </div>
      <div class="head-actions">
        <button type="button" class="btn" title="Shows a real reminder now" onClick={() => void bridge.testReminder().catch(ignore)}>
          <Icon name="bell" size={14} /> Test reminder
        </button>
        {held ? (
          <button type="button" class="btn" onClick={() => void bridge.resume().catch(ignore)}>
            <Icon name="play" size={14} /> Resume
          </button>
        ) : (
          <button type="button" class="btn" title="No reminders until tomorrow" onClick={() => void bridge.pauseToday().catch(ignore)}>
            <Icon name="pause" size={14} /> Pause today
          </button>
        )}
      </div>
    </header>
  );
}
