// Types for the unit test that holds the fake core to the core's limits.
export interface FakeCore {
  state: import("../../src/shared/types").StateSnapshot;
  run(cmd: string, args: Record<string, unknown>): unknown;
}

export function installFakeCore(options: { snapshot: unknown; offlineAudio?: boolean }): void;
export function stampRetreat(): void;
