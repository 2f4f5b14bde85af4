import type { JSX } from "preact";
import { Mascot } from "../../shared/Mascot";
import type { WelcomeFlow } from "./useWelcomeFlow";

/** The hello before the first step; a click or a few seconds move on. */
export function WelcomeIntro({ flow }: { flow: WelcomeFlow }): JSX.Element {
  const { working } = flow;
  return (
    <main class="frame flow">
      <div class="flow-wallpaper" />
      <div class="drag-strip flow-drag" data-pluvo-drag-region="" />
      <button type="button" class="intro" aria-label="Hello! Continue" onClick={flow.skipIntro}>
        <Mascot mood="happy" fill={0.6} size={128} pose="wave" className="enter" animate skin={working.skin} hat={working.hat} />
        <svg class="hello" viewBox="0 0 220 80" aria-hidden="true">
          <text x="110" y="58" text-anchor="middle">
            hello
          </text>
        </svg>
      </button>
    </main>
  );
}
