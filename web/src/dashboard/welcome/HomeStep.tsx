import type { JSX } from "preact";
import { Icon } from "../../shared/controls/Icon";
import { Segmented } from "../../shared/controls/basic";
import { HOME_PRESETS, type Home } from "../onboardingModel";
import type { WelcomeFlow } from "./useWelcomeFlow";

const HOME_CHOICES: readonly (readonly [Home, string])[] = [
  ["island", "Top"],
  ["pet", "Desktop"],
  ["both", "Both"],
  ["tucked", "Tucked away"],
];

function homeText(home: Home, name: string): string {
  switch (home) {
    case "island":
      return "A small island at the top of your screen. It peeks out to remind you; hover to add a glass.";
    case "pet":
      return "On your desktop, walking along the taskbar. Drag it, throw it, pet it. It comes over when it's time to drink.";
    case "both":
      return "Reminders up top, and a friend walking along the taskbar below.";
    case "tucked":
      return `${name} hides at the edge of your screen. A slim pill stays there: click it to log, drag it to move it.`;
    default:
      return "Pick a home. You can change it any time.";
  }
}

function lookText(home: Home, side: string): string {
  if (home === "pet") return "Look at your desktop ↓";
  if (home === "tucked") return `Look at the ${side} edge of your screen`;
  return "Look at the top of your screen ↑";
}

/** Where the buddy lives, with a real test reminder to see it. */
export function HomeStep({ flow }: { flow: WelcomeFlow }): JSX.Element {
  const { working, name, home, test, commit } = flow;
  return (
    <>
      <h1 class="flow-title">Where should {name} live?</h1>
      <p class="flow-text">{homeText(home, name)}</p>
      <div class="flow-row">
        <div class="flow-label">Home</div>
        <Segmented<Home>
          label="Home"
          value={home}
          options={HOME_CHOICES}
          onChange={(h) => {
            if (h !== "none") commit(HOME_PRESETS[h]);
          }}
        />
      </div>
      <div class="flow-row">
        <div class="flow-label">{test === "idle" ? "See it for real" : test === "sent" ? lookText(home, working.petSide) : "That's the whole trick."}</div>
        {test === "done" ? (
          <span class="flow-done">
            <Icon name="check" /> Logged
          </span>
        ) : (
          <button type="button" class="btn" onClick={flow.sendTest}>
            {test === "sent" ? "Ping again" : "Send a test reminder"}
          </button>
        )}
      </div>
    </>
  );
}
