export const WITHOUT_RULES: Set<string>;
export function kitImports(code: string): { names: string[]; problems: string[] };
export function withUsedComponents(names: string[]): string[];
export function kitStylesheet(names: string[]): string;
export function componentsWithoutRules(
    names: string[],
    draws?: Record<string, (component: unknown) => unknown>,
): string[];
export function isPageSource(id: string): boolean;
