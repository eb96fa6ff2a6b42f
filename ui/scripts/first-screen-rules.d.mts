export type StyleItem =
    | { prelude: string; body: string; statement?: undefined }
    | { statement: string; prelude?: undefined; body?: undefined };
export function splitRules(css: string): StyleItem[];
export function splitSelectorList(list: string): string[];
export function requiredClasses(selector: string): string[];
export function markupClasses(markup: string): Set<string>;
export function firstScreenRules(css: string, markup: string): string;
