import type { ComponentChildren, JSX } from "preact";
import { useEffect } from "preact/hooks";
import { LineIcon } from "../shared/controls/Icon";
import { DrinkPicker } from "../shared/DrinkPicker";
import { backAtText, formatAmount, formatUntil } from "../shared/format";
import { shortcutParts } from "../shared/shortcut";
import { NEWS, newsFooter, newsItems } from "../shared/tables";
import { nudgeLine, reminderTitle } from "../shared/texts";
import type { StateSnapshot } from "../shared/types";
import type { PetModel } from "./model";

const ICON_OPEN = "M9 2.5H13.5V7M13.5 2.5L7.5 8.5M11.5 10V13.5H2.5V4.5H6";

interface CardProps {
  model: PetModel;
  snap: StateSnapshot;
}

/** Hover of an element that may go while the pointer rests on it ends with the element. */
export function useHoverGone(model: PetModel, who: "pet" | "card"): void {
  useEffect(() => () => model.hoverGone(who), [model, who]);
}

/** A card's frame: it pops in, and counts as hovered while the pointer is on it. */
export function CardFrame({
  model,
  kind,
  leaving,
  class: extra,
  style,
  children,
}: {
  model: PetModel;
  kind: string;
  leaving: boolean;
  class?: string;
  style?: JSX.CSSProperties;
  children: ComponentChildren;
}): JSX.Element {
  useHoverGone(model, "card");
  return (
    <div
      class={`pet-card pet-card-${kind}${leaving ? " leaving" : ""}${extra ? ` ${extra}` : ""}`}
      style={style}
      data-card={kind}
      onPointerEnter={() => model.hoverChange("card", true)}
      onPointerLeave={() => model.hoverChange("card", false)}
    >
      {children}
    </div>
  );
}

const intakeOfGoal = (snap: StateSnapshot) =>
  `${formatAmount(snap.intakeMl, snap.settings.unit)} of ${formatAmount(snap.goalMl, snap.settings.unit)}`;

function Picker({ model, snap }: CardProps): JSX.Element {
  return (
    <div class="pet-row">
      <DrinkPicker
        kind={model.pickerKind}
        ml={model.pickerMl}
        unit={snap.settings.unit}
        onKind={(k) => model.setPickerKind(k)}
        onMl={(ml) => model.setPickerMl(ml)}
        onLog={() => model.log()}
      />
    </div>
  );
}

/** The menu card's status line: the first of its cases that applies. */
export function menuStatus(snap: StateSnapshot, now = Date.now() / 1000, date = new Date()): string {
  if (snap.quiet && snap.quiet !== "offhours") return "Reminders on hold";
  if (snap.nextReminderAt != null) return `Next nudge ${formatUntil(snap.nextReminderAt, now)}`;
  if (snap.inWorkHours) return snap.progress >= 1 ? "Goal done. I'm full!" : "No more nudges today";
  return backAtText(snap.settings, date);
}

export function MenuCard({ model, snap, leaving }: CardProps & { leaving: boolean }): JSX.Element {
  const pct = Math.min(100, Math.max(0, snap.progress * 100));
  return (
    <CardFrame model={model} kind="menu" leaving={leaving}>
      <div class="pet-row pet-head">
        <strong class="pet-name">{snap.settings.petName || "Pluvo"}</strong>
        <button type="button" class="pet-icon-btn" aria-label="Open Pluvo" title="Open Pluvo" onClick={() => model.openDashboard()}>
          <LineIcon d={ICON_OPEN} size={15} />
        </button>
      </div>
      <div class="pet-row pet-intake">
        <div>{intakeOfGoal(snap)}</div>
        <span class="pet-bar">
          <span style={{ width: `${pct}%` }} />
        </span>
      </div>
      <div class="pet-row pet-status">{menuStatus(snap)}</div>
      <Picker model={model} snap={snap} />
      <div class="pet-row pet-foot">
        <button type="button" class="pet-link" onClick={() => model.tuckIn()}>
          Tuck me in
        </button>
        <div class="pet-hint">drag me · rub me</div>
      </div>
    </CardFrame>
  );
}

const behind = (snap: StateSnapshot, otherwise: string) =>
  snap.shortfallMl > 0 ? `About ${formatAmount(snap.shortfallMl, snap.settings.unit)} behind pace` : otherwise;

export function BubbleCard({ model, snap, leaving }: CardProps & { leaving: boolean }): JSX.Element {
  return (
    <CardFrame model={model} kind="bubble" leaving={leaving}>
      <div class="pet-row pet-title">{nudgeLine(model.peek.level, model.peek.seed)}</div>
      <div class="pet-row pet-sub">
        <div>{behind(snap, "Quick sip to stay on pace")}</div>
        <button type="button" class="pet-link" onClick={() => model.postpone()}>
          Later
        </button>
      </div>
      <Picker model={model} snap={snap} />
      <span class="pet-tail" aria-hidden="true" />
    </CardFrame>
  );
}

/** The lean-out card beside the pet at the screen edge, by what brought it out. */
export function SideCardBody({ model, snap }: CardProps): JSX.Element {
  const note = NEWS[0]!;
  switch (model.sideMode) {
    case "news":
      return (
        <>
          <div class="pet-row pet-title">{note.title}</div>
          <div class="pet-row pet-sub">{newsFooter(note)}</div>
          <ul class="pet-row pet-news">
            {newsItems(note, snap.layout.platform).map((item) => (
              <li key={item}>{item}</li>
            ))}
          </ul>
          <div class="pet-row pet-actions">
            <button type="button" class="btn primary" onClick={() => model.dismiss()}>
              Got it
            </button>
          </div>
        </>
      );
    case "hello":
      return (
        <>
          <div class="pet-row pet-title">I'll wait here</div>
          <div class="pet-row pet-sub">Click the pill to log a drink, drag it to any edge.</div>
          <div class="pet-row pet-actions">
            <button type="button" class="btn primary" onClick={() => model.dismiss()}>
              Got it
            </button>
            <button type="button" class="pet-link" onClick={() => model.backOnDesktop()}>
              Back on the desktop
            </button>
          </div>
        </>
      );
    case "remind":
      return (
        <>
          <div class="pet-row pet-title">{reminderTitle(model.peek.seed)}</div>
          <div class="pet-row pet-sub">
            <div>{behind(snap, "A few sips keeps you on pace")}</div>
            <button type="button" class="pet-link" onClick={() => model.postpone()}>
              Later
            </button>
          </div>
          <Picker model={model} snap={snap} />
        </>
      );
    default:
      return (
        <>
          <div class="pet-row pet-title">What are you having?</div>
          <div class="pet-row pet-sub">{`${intakeOfGoal(snap)} today`}</div>
          <Picker model={model} snap={snap} />
          {model.viaShortcut && (
            <div class="pet-row pet-hint pet-keys">
              {shortcutParts(snap.settings.shortcut).map((k, i) => (
                <kbd class="keycap" key={`${i}-${k}`}>
                  {k}
                </kbd>
              ))}
              <div>again to add it</div>
            </div>
          )}
        </>
      );
  }
}
