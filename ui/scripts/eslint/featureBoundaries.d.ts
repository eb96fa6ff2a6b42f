import type { Rule } from 'eslint';

export const LAYERS: string[][];
export const TESTING: string;
export const featureBoundaries: Rule.RuleModule;
