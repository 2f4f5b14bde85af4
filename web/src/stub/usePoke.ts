import { useFlash } from "../shared/hooks";
import type { Mood } from "../shared/types";

/** The face a click on the character shows for a moment. */
export function usePoke(): [Mood | undefined, () => void] {
  const [poked, flash] = useFlash<Mood>(1100);
  return [poked, () => flash("poked")];
}
