// Rubbing the pet: quick changes of horizontal direction over it earn hearts,
// at most once in a while.

export const PETTING = {
  windowMs: 1200,
  reversals: 4,
  cooldownMs: 4000,
} as const;

export class Petting {
  private windowStart = -Infinity;
  private count = 0;
  private lastSign = 0;
  private lastReward = -Infinity;

  /** One pointer move with horizontal delta dx at time now; true when it earns a reward. */
  move(dx: number, now: number): boolean {
    const sign = Math.sign(dx);
    if (!sign) return false;
    if (now - this.windowStart > PETTING.windowMs) {
      this.windowStart = now;
      this.count = 0;
    }
    if (this.lastSign !== 0 && sign !== this.lastSign) this.count++;
    this.lastSign = sign;
    if (this.count < PETTING.reversals) return false;
    this.count = 0;
    this.windowStart = now;
    if (now - this.lastReward < PETTING.cooldownMs) return false;
    this.lastReward = now;
    return true;
  }
}
