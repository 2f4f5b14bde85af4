export const TEST_HOUR: number;
export function zoneAtHour(hour: number, now?: Date): string;
export const TEST_ZONE: string;
