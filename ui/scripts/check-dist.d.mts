export const TEST_CODE_MARKS: [RegExp, string][];
export function findTestCode(dist: string): [string, string][];
