import type { JSX } from "preact";
import { useRef } from "preact/hooks";
import type { Bridge } from "../shared/bridge";
import { useAppState } from "../shared/useAppState";
import { looksUsed } from "./onboardingModel";
import { Onboarding } from "./Onboarding";
import { DashboardShell } from "./Shell";
import "./dashboard.css";

/** The dark frame until the first snapshot, then the welcome flow or the dashboard. */
export function Dashboard({ bridge }: { bridge: Bridge }): JSX.Element {
  const snap = useAppState(bridge);
  // The flow shown after the dashboard in this window is a replay.
  const dashboardShown = useRef(false);
  if (!snap) return <div class="frame" />;
  if (!snap.settings.onboarded) {
    return <Onboarding bridge={bridge} snap={snap} replay={dashboardShown.current || looksUsed(snap)} />;
  }
  dashboardShown.current = true;
  return <DashboardShell bridge={bridge} snap={snap} />;
}
