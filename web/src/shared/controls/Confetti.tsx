import type { JSX } from "preact";

const COLOURS = ["#8fdcff", "#4db2ff", "#ffd88a", "#ff9fb2", "#bfeaff"];

export interface ConfettiPiece {
  x: number;
  y: number;
  delayMs: number;
  colour: string;
}

/** Where each of the 18 pieces flies before it falls. */
export const CONFETTI_PIECES: readonly ConfettiPiece[] = Array.from({ length: 18 }, (_, t) => {
  const a = (t / 18) * 2 * Math.PI;
  return {
    x: Math.cos(a) * (70 + (t % 3) * 30),
    y: Math.sin(a) * (60 + (t % 4) * 22) - 30,
    delayMs: (t % 5) * 40,
    colour: COLOURS[t % 5]!,
  };
});

/** One burst; remount it (a new key) for the next, which replaces this one. */
export function Confetti(): JSX.Element {
  return (
    <div class="confetti" aria-hidden="true">
      {CONFETTI_PIECES.map((p, i) => (
        <span
          key={i}
          class="confetti-piece"
          style={{
            "--x": `${p.x.toFixed(1)}px`,
            "--y": `${p.y.toFixed(1)}px`,
            animationDelay: `${p.delayMs}ms`,
            background: p.colour,
          }}
        />
      ))}
    </div>
  );
}
