import type { JSX } from "preact";
import { useEffect, useRef } from "preact/hooks";
import { Announcer } from "../shared/Announcer";
import type { Bridge } from "../shared/bridge";
import { useAppState } from "../shared/useAppState";
import { tabAround } from "./focus";
import { looksUsed } from "./onboardingModel";
import { Onboarding } from "./Onboarding";
import { DashboardShell } from "./Shell";
import { nextLine } from "./today/TodayList";
import "./dashboard.css";

/** The dark frame until the first snapshot, then the welcome flow or the dashboard. */
export function Dashboard({ bridge }: { bridge: Bridge }): JSX.Element {
  const snap = useAppState(bridge);
  // The flow shown after the dashboard in this window is a replay.
  const dashboardShown = useRef(false);
  const flowShown = useRef(false);
  // After the page's last control Tab comes back to its first (and Shift+Tab the other way); in an
  // open modal dialog it goes round the dialog's controls only. Keys a control took are its own.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const dialog = document.querySelector<HTMLElement>('dialog[open], [role="dialog"][aria-modal="true"]');
      tabAround(e, dialog ?? document.body, dialog !== null);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  if (!snap) return <div class="frame" />;
  let shown: JSX.Element;
  if (!snap.settings.onboarded) {
    flowShown.current = true;
    shown = <Onboarding bridge={bridge} snap={snap} replay={dashboardShown.current || looksUsed(snap)} />;
  } else {
    dashboardShown.current = true;
    shown = <DashboardShell bridge={bridge} snap={snap} afterFlow={flowShown.current} />;
  }
  return (
    <>
      {shown}
      <Announcer bridge={bridge} snap={snap} reminders={nextLine} />
    </>
  );
}
