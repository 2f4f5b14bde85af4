import type { JSX } from "preact";
import { Announcer } from "../shared/Announcer";
import type { Bridge } from "../shared/bridge";
import { springEasing, useBlink } from "../shared/hooks";
import type { IslandLayout, IslandMode, StateSnapshot } from "../shared/types";
import { useCompanionPage } from "../shared/useCompanionPage";
import { CarryOverlay, Collapsed, NewsPanel, Panel, reminderLine, Toast } from "./views";
import { glowOf, rgb } from "./look";
import { IslandModel, type Leaving } from "./model";
import "./island.css";

const GROW = springEasing(0.42, 0.8);
const SHRINK = springEasing(0.45, 1);
const NO_BLINK = ["sleepy", "drinking", "celebrating"];

export type IslandSide = "top" | "left";

export const sideOf = (layout: IslandLayout): IslandSide =>
  layout.side === "left" || layout.side === "right" ? "left" : "top";

interface ContentProps {
  model: IslandModel;
  snap: StateSnapshot;
  side: IslandSide;
  blink: boolean;
  shown: Pick<Leaving, "mode" | "toast" | "news">;
}

function Content({ model, snap, side, blink, shown }: ContentProps): JSX.Element {
  if (shown.mode === "collapsed") return <Collapsed model={model} snap={snap} side={side} blink={blink} />;
  if (shown.mode === "peek") return <Toast snap={snap} side={side} toast={shown.toast} />;
  if (shown.news) return <NewsPanel model={model} snap={snap} side={side} />;
  return <Panel model={model} snap={snap} side={side} blink={blink} />;
}

function IslandView({ model, snap }: { model: IslandModel; snap: StateSnapshot }): JSX.Element {
  const m = model;
  const layout = snap.layout;
  const side = sideOf(layout);
  const blink = useBlink(!NO_BLINK.includes(snap.mood));

  if (m.carry) return <CarryOverlay carry={m.carry} snap={snap} blink={blink} />;

  const mode: IslandMode = m.mode;
  const size = layout[mode];
  const sliver = m.near && mode === "collapsed";
  const w = sliver && side === "left" ? 6 : size.w;
  const h = sliver && side === "top" ? 6 : size.h;
  const open = mode !== "collapsed";
  const radius = open ? 26 : Math.min(14, (side === "top" ? h : w) / 2);
  const shoulder = Math.max(0, open ? layout.shoulder : Math.min(6, layout.shoulder));
  const spring = m.growing ? GROW : SHRINK;
  const ease = `${spring.durationMs}ms ${spring.easing}`;
  const glow = glowOf(snap, mode === "expanded", m.kind);

  const style: Record<string, string | number> = {
    width: `${w}px`,
    height: `${h}px`,
    marginTop: side === "top" ? `${layout.gap}px` : "0",
    borderRadius: side === "top" ? `0 0 ${radius}px ${radius}px` : `0 ${radius}px ${radius}px 0`,
    transition: `width ${ease}, height ${ease}, border-radius ${ease}`,
    "--shoulder": `${shoulder}px`,
    "--shoulder-ease": ease,
    "--glow": rgb(glow.main),
    "--tint1": rgb(glow.tint1),
    "--tint2": rgb(glow.tint2),
  };
  const contentSize = (mm: IslandMode) => ({ width: `${layout[mm].w}px`, height: `${layout[mm].h}px` });

  const onEnter = (e: PointerEvent) => {
    // The grip only takes a press for dragging; resting there is not hovering.
    const at = document.elementFromPoint?.(e.clientX, e.clientY);
    if (at?.closest(".isl-grip")) return;
    m.onHover(true);
  };
  const onDown = (e: PointerEvent) => {
    if (e.button !== 0) return;
    const target = e.target as Element | null;
    if (target?.closest?.("button, .stepper, [role=radiogroup]")) return;
    m.press(e.screenX, e.screenY);
  };

  const classes = ["isl", `mode-${mode}`];
  if (sliver) classes.push("near");
  if (mode === "expanded") classes.push("lit");
  return (
    <div
      class={classes.join(" ")}
      style={style}
      data-testid="island"
      onPointerEnter={onEnter}
      onPointerLeave={() => m.onHover(false)}
      onPointerDown={onDown}
    >
      <span class="isl-shoulder s1" aria-hidden="true" />
      <span class="isl-shoulder s2" aria-hidden="true" />
      <div class="isl-clip">
        {open && (
          <div class="isl-glass" key={`glass-${mode}`} aria-hidden="true">
            <span class="isl-light" />
            <span class="isl-sheen" />
          </div>
        )}
        <div class={`isl-content in in-${mode}`} key={`in-${mode}`} style={contentSize(mode)}>
          <Content model={m} snap={snap} side={side} blink={blink} shown={m} />
        </div>
        {m.leaving && (
          <div class="isl-content out" key={`out-${m.leaving.id}`} style={contentSize(m.leaving.mode)} aria-hidden="true" inert>
            <Content model={m} snap={snap} side={side} blink={false} shown={m.leaving} />
          </div>
        )}
      </div>
    </div>
  );
}

/** The page's listeners: the hit test's reports, the core's events and the pointer. */
function listen(m: IslandModel, bridge: Bridge): Array<() => void> {
  const onMove = (e: PointerEvent) => m.move(e.screenX, e.screenY, e.buttons);
  window.addEventListener("pointermove", onMove);
  return [
    bridge.onHover((h) => m.onHover(h === true)),
    bridge.onNear((n) => m.onNear(n === true)),
    bridge.onPeek((p) => m.onPeek(p)),
    bridge.onDrank((d) => m.onDrank(d)),
    bridge.onHotkey(() => m.onHotkey()),
    bridge.onCarry((c) => m.onCarry(c ?? null)),
    bridge.onDemo((t) => m.onDemo(String(t))),
    () => window.removeEventListener("pointermove", onMove),
  ];
}

export function Island({ bridge }: { bridge: Bridge }): JSX.Element | null {
  const { snap, model } = useCompanionPage(bridge, (b, changed) => new IslandModel(b, changed), listen);

  if (!snap || !model.snap) return null;
  const side = sideOf(snap.layout);
  return (
    <div class={`companion-page isl-page side-${side}${model.carry ? " carrying" : ""}`}>
      <IslandView model={model} snap={snap} />
      <Announcer bridge={bridge} snap={snap} reminders={reminderLine} />
    </div>
  );
}
