import type { JSX } from "preact";
import { useEffect, useState } from "preact/hooks";
import { useBlink } from "../../shared/hooks";
import { Mascot } from "../../shared/Mascot";
import type { Settings } from "../../shared/types";

export interface BuddyHeroProps {
  settings: Settings;
  /** The day's progress, 0..1; the buddy shows at least a little water. */
  progress: number;
  active: boolean;
  set: (patch: Partial<Settings>) => void;
}

/** The buddy itself, large, with its name to click and rename. */
export function BuddyHero({ settings: s, progress, active, set }: BuddyHeroProps): JSX.Element {
  const [name, setName] = useState(s.petName);
  useEffect(() => setName(s.petName), [s.petName]);
  const blink = useBlink(true);

  const leaveName = (text: string) => {
    const trimmed = text.trim();
    if (trimmed !== "" && text !== s.petName) {
      set({ petName: trimmed });
      setName(trimmed);
    } else setName(s.petName);
  };

  return (
    <section class="card buddy-hero">
      <Mascot
        mood="happy"
        fill={Math.max(0.4, Math.min(1, progress))}
        size={168}
        blink={blink}
        animate={active}
        skin={s.skin}
        hat={s.hat}
      />
      <div class="buddy-name">
        <input
          class="name-field"
          type="text"
          maxLength={20}
          spellcheck={false}
          aria-label="Name"
          value={name}
          onInput={(e) => setName(e.currentTarget.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") e.currentTarget.blur();
          }}
          onBlur={(e) => leaveName(e.currentTarget.value)}
        />
        <div class="muted small">Click the name to rename</div>
      </div>
    </section>
  );
}
