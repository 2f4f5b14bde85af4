import type { JSX } from "preact";
import type { Bridge } from "../../shared/bridge";
import { Icon } from "../../shared/controls/Icon";
import { Section, Segmented, SettingsRow, Switch } from "../../shared/controls/basic";
import type { PetEnergy, Settings, Side } from "../../shared/types";

const ignore = () => undefined;

type Desktop = "always" | "reminders" | "off";

export function desktopChoice(s: Pick<Settings, "showPet" | "petPeek" | "showIsland">): Desktop {
  if (s.showPet) return "always";
  if (s.petPeek && !s.showIsland) return "reminders";
  return "off";
}

/** The patch for a choice of "On the desktop": Off clears both, Always keeps petPeek. */
export function desktopPatch(choice: Desktop, petPeek: boolean): Partial<Settings> {
  return { showPet: choice === "always", petPeek: choice === "reminders" || (choice !== "off" && petPeek) };
}

const EDGES: readonly Side[] = ["top", "right", "bottom", "left"];
const cap = (t: string) => t.charAt(0).toUpperCase() + t.slice(1);

const ENERGY_HINTS: Record<PetEnergy, string> = {
  still: "Stays exactly where you put it.",
  calm: "A short stroll every minute or so.",
  playful: "Wanders around a lot more.",
};

function EdgePicker({ side, spot, pill, onSide }: { side: Side; spot: number; pill: boolean; onSide: (s: Side) => void }): JSX.Element {
  const along = Math.min(0.88, Math.max(0.12, spot)) * 100;
  const vertical = side === "left" || side === "right";
  return (
    <div class="edge-picker" role="radiogroup" aria-label="Screen edge">
      <div class="edge-screen" />
      {EDGES.map((e) => (
        <button
          type="button"
          key={e}
          role="radio"
          aria-checked={e === side}
          aria-label={`${cap(e)} edge`}
          class={`edge edge-${e}${e === side ? " selected" : ""}`}
          onClick={() => onSide(e)}
        />
      ))}
      <span
        class={`edge-marker edge-marker-${side}${pill ? " pill" : " dot"}`}
        style={vertical ? { top: `${along}%` } : { left: `${along}%` }}
        aria-hidden="true"
      />
    </div>
  );
}

export interface HomeCardProps {
  bridge: Bridge;
  settings: Settings;
  set: (patch: Partial<Settings>) => void;
}

/** Where the buddy lives: the island, the desktop pet, or tucked at an edge. */
export function HomeCard({ bridge, settings: s, set }: HomeCardProps): JSX.Element {
  const desktop = desktopChoice(s);
  const desktopOptions: [Desktop, string][] = [["always", "Always"]];
  if (!s.showIsland) desktopOptions.push(["reminders", "For reminders"]);
  desktopOptions.push(["off", "Off"]);
  const desktopHint =
    s.showIsland && desktop === "off"
      ? "No desktop pet. Reminders come from the island."
      : desktop === "always"
        ? "Walks along the taskbar. Drag it, throw it, rub it for hearts. Drop it at a screen edge to tuck it away."
        : desktop === "reminders"
          ? "Hidden at the edge of your screen until it's time to drink, then Pluvo leans in with a quick nudge."
          : "No desktop pet.";

  return (
    <Section title="Where it lives">
      <SettingsRow
        label="The island"
        hint="A small island at the edge of your screen. Hover it to add a drink."
        control={<Switch label="Show the island" checked={s.showIsland} onChange={(showIsland) => set({ showIsland })} />}
      />
      {s.showIsland && (
        <SettingsRow
          label="Sits at"
          hint="The middle of that side. You can also drag the island there by its handle."
          control={
            <Segmented<Side>
              label="Sits at"
              value={s.islandSide}
              options={[
                ["top", "Top"],
                ["left", "Left"],
              ]}
              onChange={(islandSide) => set({ islandSide })}
            />
          }
        />
      )}
      <SettingsRow
        label="On the desktop"
        hint={desktopHint}
        control={
          <Segmented<Desktop>
            label="On the desktop"
            value={desktop}
            options={desktopOptions}
            onChange={(c) => set(desktopPatch(c, s.petPeek))}
          />
        }
      />
      {desktop === "reminders" && (
        <>
          <SettingsRow
            label="Hides at"
            hint={`The ${s.petSide} edge of your screen. You can also drag the pill anywhere along any edge.`}
            control={<EdgePicker side={s.petSide} spot={s.petSpot} pill={s.petHandle} onSide={(petSide) => set({ petSide })} />}
          />
          <SettingsRow
            label="Show the pill"
            hint="A slim pill stays at the edge while Pluvo is tucked away. Click it to log any drink and amount; drag it to move it."
            control={<Switch label="Show the pill" checked={s.petHandle} onChange={(petHandle) => set({ petHandle })} />}
          />
          <SettingsRow
            label="Try it"
            hint={`${s.petName} leans in from the ${s.petSide} edge, says hi, and tucks away again.`}
            control={
              <button type="button" class="btn" onClick={() => void bridge.testReminder().catch(ignore)}>
                Peek now
              </button>
            }
          />
        </>
      )}
      {s.showPet && (
        <>
          <SettingsRow
            label="Energy"
            hint={ENERGY_HINTS[s.petEnergy] ?? ""}
            control={
              <Segmented<PetEnergy>
                label="Energy"
                value={s.petEnergy}
                options={[
                  ["still", "Still"],
                  ["calm", "Calm"],
                  ["playful", "Playful"],
                ]}
                onChange={(petEnergy) => set({ petEnergy })}
              />
            }
          />
          <SettingsRow
            label="Come here"
            hint={`${s.petName} walks over to wherever your mouse is.`}
            control={
              <button type="button" class="btn" onClick={() => void bridge.petCall().catch(ignore)}>
                <Icon name="walk" size={14} /> Call {s.petName}
              </button>
            }
          />
        </>
      )}
    </Section>
  );
}
