import type { JSX } from "preact";
import { Icon } from "../../shared/controls/Icon";
import { Section } from "../../shared/controls/basic";
import { Mascot } from "../../shared/Mascot";
import { HATS, SKINS, isUnlocked, type UnlockProgress } from "../../shared/tables";
import type { Settings } from "../../shared/types";

export interface WardrobeProps {
  settings: Settings;
  /** What unlocks the locked flavours and hats. */
  progress: UnlockProgress;
  set: (patch: Partial<Settings>) => void;
}

/** The buddy's colours; a locked one says what unlocks it. */
export function FlavourCard({ settings: s, progress, set }: WardrobeProps): JSX.Element {
  return (
    <Section title="Flavour">
      <div class="swatches">
        {SKINS.map((skin) => {
          const open = isUnlocked(skin, progress);
          return (
            <button
              type="button"
              key={skin.id}
              class={`swatch${skin.id === s.skin ? " current" : ""}`}
              style={{ background: `linear-gradient(${skin.top}, ${skin.bottom})` }}
              disabled={!open}
              aria-pressed={skin.id === s.skin}
              aria-label={open ? skin.name : `${skin.name}, locked: ${skin.unlock?.text ?? ""}`}
              title={open ? skin.name : `${skin.name}: ${skin.unlock?.text ?? ""}`}
              onClick={() => set({ skin: skin.id })}
            >
              {!open && <Icon name="lock" size={14} />}
            </button>
          );
        })}
      </div>
    </Section>
  );
}

/** The buddy's hats, each shown on the buddy in its current flavour. */
export function HatCard({ settings: s, progress, set }: WardrobeProps): JSX.Element {
  return (
    <Section title="Hat">
      <div class="hats">
        {HATS.map((hat) => {
          const open = isUnlocked(hat, progress);
          return (
            <button
              type="button"
              key={hat.id}
              class={`hat${hat.id === s.hat ? " current" : ""}`}
              disabled={!open}
              aria-pressed={hat.id === s.hat}
              // The words drawn on it first, as they are read (a speech user says what they see).
              aria-label={open ? hat.name : `${hat.name}: ${hat.unlock?.text ?? ""}, locked`}
              onClick={() => set({ hat: hat.id })}
            >
              <Mascot mood="happy" fill={0.6} size={44} skin={s.skin} hat={hat.id} />
              <span class="hat-name">{hat.name}</span>
              {!open && (
                <span class="hat-lock">
                  <Icon name="lock" size={12} /> {hat.unlock?.text}
                </span>
              )}
            </button>
          );
        })}
      </div>
    </Section>
  );
}
