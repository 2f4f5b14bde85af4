import type { JSX } from "preact";
import { useEffect, useLayoutEffect, useRef, useState } from "preact/hooks";
import type { Bridge } from "../shared/bridge";
import { Icon } from "../shared/controls/Icon";
import { useActive } from "../shared/hooks";
import { Mascot } from "../shared/Mascot";
import { DRAG_REGION_ATTRIBUTE } from "../shared/transport";
import type { StateSnapshot } from "../shared/types";
import { currentAddress, PAGE_IDS, type PageId, type SettingsPart } from "./address";
import { focusFirst } from "./focus";
import { NewsSheet } from "./NewsSheet";
import { Buddy } from "./Buddy";
import { History } from "./History";
import { SettingsPage } from "./SettingsPage";
import { Today } from "./Today";

const PAGES: readonly (readonly [PageId, string, string])[] = [
  ["today", "Today", "today"],
  ["history", "History", "history"],
  ["buddy", "Buddy", "buddy"],
  ["settings", "Settings", "gear"],
];

const drag = { [DRAG_REGION_ATTRIBUTE]: "" };

export type Go = (page: PageId, part?: SettingsPart) => void;

export interface PageProps {
  bridge: Bridge;
  snap: StateSnapshot;
  active: boolean;
  go: Go;
  /** Shows another part of the settings page in place: the page stays, and so does the focus. */
  showPart: (part: SettingsPart) => void;
}

/** afterFlow: the welcome flow was just left here, so focus starts on the page's heading. */
export function DashboardShell({ bridge, snap, afterFlow = false }: { bridge: Bridge; snap: StateSnapshot; afterFlow?: boolean }): JSX.Element {
  // `shown` counts every showing: a page shown again, even the one on screen, is built anew.
  const [where, setWhere] = useState(() => {
    const a = currentAddress();
    return { page: a.page, part: a.part, shown: 0 };
  });
  const pane = useRef<HTMLElement>(null);
  const [news, setNews] = useState(false);
  const active = useActive();
  const s = snap.settings;

  const go: Go = (page, part) => setWhere((w) => ({ page, part: part ?? w.part, shown: w.shown + 1 }));
  const showPart = (part: SettingsPart) => setWhere((w) => ({ ...w, part }));

  // The pane scrolls, not the page: a page shown anew starts at its top, not where the last one was left.
  useLayoutEffect(() => {
    if (pane.current) pane.current.scrollTop = 0;
  }, [where]);
  // A page shown (Ctrl+1..4 among others) is read from its heading, where focus then starts;
  // the window's first page only after the welcome flow, whose focus would fall to the document.
  // At once, so it never takes focus from where a quick user already went.
  useLayoutEffect(() => {
    if (where.shown > 0 || afterFlow) focusFirst(pane.current, ".page-title");
  }, [where.shown]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.ctrlKey || e.altKey) return;
      const n = ["1", "2", "3", "4"].indexOf(e.key);
      const byCode = ["Digit1", "Digit2", "Digit3", "Digit4"].indexOf(e.code);
      const i = n >= 0 ? n : byCode;
      if (i < 0) return;
      e.preventDefault();
      setWhere((w) => ({ page: PAGE_IDS[i]!, part: w.part, shown: w.shown + 1 }));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // Where focus was when the news sheet opened (the page's heading when nowhere): it goes back
  // there once the sheet is gone and the page behind it takes focus again.
  const beforeNews = useRef<HTMLElement | null | undefined>(undefined);
  useEffect(() => {
    if (news || beforeNews.current === undefined) return;
    const back = beforeNews.current;
    beforeNews.current = undefined;
    if (back?.isConnected) back.focus({ preventScroll: true });
    else focusFirst(pane.current, ".page-title");
  }, [news]);

  useEffect(() => {
    if (snap.newsAt !== "dashboard") return;
    const at = document.activeElement;
    beforeNews.current = at instanceof HTMLElement && at !== document.body ? at : null;
    setNews(true);
    void bridge.newsSeen().catch(() => undefined);
  }, [snap.newsAt, bridge]);

  const best = Math.max(snap.bestStreak, snap.streak);
  const props: PageProps = { bridge, snap, active, go, showPart };
  const pageLabel = PAGES.find(([id]) => id === where.page)?.[1];
  return (
    <div class="frame shell">
      <nav class="nav" aria-label="Pages" inert={news}>
        <div class="drag-strip nav-drag" {...drag} />
        <button
          type="button"
          class="nav-buddy"
          title={`${s.petName}: dress it up, choose where it lives`}
          onClick={() => go("buddy")}
        >
          {/* First in the page, so its name is read before the picture's; drawn after it. */}
          <span class="nav-buddy-name">{s.petName}</span>
          <Mascot
            mood={snap.mood === "celebrating" ? "happy" : snap.mood}
            fill={snap.progress}
            size={26}
            tiny
            animate={active}
            skin={s.skin}
          />
        </button>
        <ul class="nav-pages">
          {PAGES.map(([id, label, icon], i) => (
            <li key={id}>
              <button
                type="button"
                class={`nav-page${where.page === id ? " current" : ""}`}
                aria-current={where.page === id ? "page" : undefined}
                onClick={() => go(id)}
              >
                <Icon name={icon} />
                <span class="nav-label">{label}</span>
                <span class="nav-hint">Ctrl {i + 1}</span>
              </button>
            </li>
          ))}
        </ul>
        <div class="nav-foot">
          <div class="nav-streak" title="A streak counts days at 75% of your goal or more.">
            <Icon name="flame" />
            <div>{snap.streak > 0 ? `${snap.streak}-day streak` : "No streak yet"}</div>
          </div>
          {best > 0 && <div class="nav-best">Best {best} days</div>}
        </div>
      </nav>
      {/* A Tab stop only where the page has no control of its own (History), so that it still
          scrolls by keyboard; named by its page, as a screen reader says where it landed. */}
      <main class="pane" ref={pane} tabIndex={where.page === "history" ? 0 : undefined} aria-label={pageLabel}>
        <div class="drag-strip pane-drag" {...drag} />
        <div class="pane-body" inert={news}>
          {where.page === "today" && <Today key={`today-${where.shown}`} {...props} />}
          {where.page === "history" && <History key={`history-${where.shown}`} {...props} />}
          {where.page === "buddy" && <Buddy key={`buddy-${where.shown}`} {...props} />}
          {where.page === "settings" && (
            <SettingsPage key={`settings-${where.shown}`} part={where.part} {...props} />
          )}
        </div>
        {news && <NewsSheet platform={snap.layout.platform} onClose={() => setNews(false)} />}
      </main>
    </div>
  );
}
