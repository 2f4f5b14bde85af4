import type { JSX } from "preact";
import { Icon } from "../../shared/controls/Icon";
import { SKINS, isUnlocked } from "../../shared/tables";
import { randomName } from "../onboardingModel";
import type { WelcomeFlow } from "./useWelcomeFlow";

/** Names the buddy and picks its flavour. */
export function MeetStep({ flow }: { flow: WelcomeFlow }): JSX.Element {
  const { working, snap, name, edit, commit } = flow;
  return (
    <>
      <h1 class="flow-title">Meet {name}.</h1>
      <p class="flow-text">A tiny water buddy that nudges you to drink, and knows when you're busy.</p>
      <div class="flow-row">
        <div class="flow-label">Name</div>
        <input
          class="field flow-name"
          type="text"
          maxLength={20}
          spellcheck={false}
          aria-label="Name"
          value={working.petName}
          ref={(el) => {
            if (el && !el.dataset.focused) {
              el.dataset.focused = "1";
              el.focus();
            }
          }}
          onFocus={(e) => e.currentTarget.select()}
          onInput={(e) => edit({ petName: e.currentTarget.value })}
        />
        <button type="button" class="btn" title="Random name" aria-label="Random name" onClick={() => edit({ petName: randomName(working.petName) })}>
          <Icon name="dice" />
        </button>
      </div>
      <div class="flow-row">
        <div class="flow-label">Flavour</div>
        <div class="swatches small">
          {SKINS.map((skin) => {
            const open = isUnlocked(skin, { bestStreak: snap.bestStreak, goalDays: snap.goalDays });
            return (
              <button
                type="button"
                key={skin.id}
                class={`swatch${skin.id === working.skin ? " current" : ""}`}
                style={{ background: `linear-gradient(${skin.top}, ${skin.bottom})` }}
                disabled={!open}
                aria-pressed={skin.id === working.skin}
                aria-label={skin.name}
                title={open ? skin.name : `${skin.name}: ${skin.unlock?.text ?? ""}`}
                onClick={() => commit({ skin: skin.id })}
              >
                {!open && <Icon name="lock" size={12} />}
              </button>
            );
          })}
        </div>
      </div>
    </>
  );
}
