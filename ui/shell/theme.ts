import { theme as kitTheme, type ThemeConfig } from 'antd';

export type ResolvedTheme = 'dark' | 'light';

const DEFAULT_ACCENT_HOVER_SUFFIX = 'cc';

/** True when `text` is a colour the page's CSS engine accepts. */
export function isCssColor(text: string): boolean {
  const value = text.trim();
  if (value === '') return false;
  if (typeof CSS !== 'undefined' && typeof CSS.supports === 'function') return CSS.supports('color', value);
  // Without a CSS engine (unit tests) only the hexadecimal forms are recognised.
  return /^#([0-9a-f]{3,4}|[0-9a-f]{6}|[0-9a-f]{8})$/i.test(value);
}

export interface AccentVariables {
  accent: string;
  hover: string;
}

/**
 * The accent and its hover colour, or null when the accent is empty or not a
 * colour (it then stays as typed in the settings but reaches no style). Six
 * hex digits get the same colour at 80 % opacity by appending "cc"; any other
 * valid colour is mixed with transparency, which is valid for every colour.
 */
export function accentVariables(
  accent: string,
  isColor: (text: string) => boolean = isCssColor,
): AccentVariables | null {
  const value = accent.trim();
  if (!isColor(value)) return null;
  if (/^#[0-9a-f]{6}$/i.test(value)) return { accent: value, hover: value + DEFAULT_ACCENT_HOVER_SUFFIX };
  const short = /^#([0-9a-f])([0-9a-f])([0-9a-f])$/i.exec(value);
  if (short) {
    const [, r, g, b] = short;
    return { accent: value, hover: `#${r}${r}${g}${g}${b}${b}${DEFAULT_ACCENT_HOVER_SUFFIX}` };
  }
  return { accent: value, hover: `color-mix(in srgb, ${value} 80%, transparent)` };
}

/** Writes the accent variables on the document element, or removes them without an accent. */
export function applyAccent(root: HTMLElement, accent: string, isColor: (text: string) => boolean = isCssColor): void {
  const vars = accentVariables(accent, isColor);
  if (vars) {
    root.style.setProperty('--accent', vars.accent);
    root.style.setProperty('--accent-hover', vars.hover);
  } else {
    root.style.removeProperty('--accent');
    root.style.removeProperty('--accent-hover');
  }
}

const base: ThemeConfig['token'] = {
  borderRadius: 6,
  borderRadiusSM: 3,
  borderRadiusLG: 8,
  fontSize: 14,
  controlHeight: 32,
  controlHeightSM: 24,
  controlHeightLG: 40,
  fontFamily: 'var(--font-ui)',
};

const components = (
  menu: { itemBg: string; selectedBg: string; hoverBg: string },
  tooltip: { bg: string; text: string },
) => ({
  Button: { borderRadius: 6 },
  Input: { borderRadius: 6 },
  Select: { borderRadius: 6 },
  Table: { borderRadius: 6 },
  Modal: { borderRadiusLG: 12 },
  Tooltip: { colorBgSpotlight: tooltip.bg, colorTextLightSolid: tooltip.text },
  Menu: {
    itemBg: menu.itemBg,
    itemSelectedBg: menu.selectedBg,
    itemSelectedColor: '#5090f0',
    itemHoverBg: menu.hoverBg,
  },
});

// The kit's component styles come ready-made from its stylesheet (imported by each page's entry)
// instead of being computed in the page at every start; the theme only sets their variables.
// Those are set on a class of a name of our own: the kit would name it after the provider's
// element id, which is the same in the page that takes over the first screen as in the drawing
// of the kit's stylesheet, whose variables of the default theme would then win over the page's.
const prebuilt: Pick<ThemeConfig, 'zeroRuntime' | 'cssVar'> = {
  zeroRuntime: true,
  cssVar: { key: 'css-var-quillora' },
};

export const darkThemeConfig: ThemeConfig = {
  ...prebuilt,
  algorithm: kitTheme.darkAlgorithm,
  token: {
    ...base,
    colorPrimary: '#5090f0',
    colorSuccess: '#31c27c',
    colorWarning: '#e8c44a',
    colorError: '#f0554a',
    colorInfo: '#5090f0',
    colorBgContainer: '#1e1e20',
    colorBgElevated: '#28282b',
    colorBgLayout: '#121214',
    colorText: '#e8e8ea',
    colorTextSecondary: '#9a9aa0',
    colorTextTertiary: '#6a6a70',
    colorBorder: '#323236',
    colorBorderSecondary: '#28282b',
  },
  components: components(
    { itemBg: 'transparent', selectedBg: 'rgba(80, 144, 240, 0.15)', hoverBg: 'rgba(255, 255, 255, 0.08)' },
    { bg: '#28282b', text: '#e8e8ea' },
  ),
};

export const lightThemeConfig: ThemeConfig = {
  ...prebuilt,
  algorithm: kitTheme.defaultAlgorithm,
  token: {
    ...base,
    colorPrimary: '#5090f0',
    colorSuccess: '#31c27c',
    colorWarning: '#d97706',
    colorError: '#dc2626',
    colorInfo: '#5090f0',
    colorBgContainer: '#ffffff',
    colorBgElevated: '#ffffff',
    colorBgLayout: '#f5f5f7',
    colorText: '#000000',
    colorTextSecondary: '#656e78',
    colorTextTertiary: '#9ba3ab',
    colorBorder: '#e8e9ea',
    colorBorderSecondary: '#f4f5f6',
  },
  components: components(
    { itemBg: 'transparent', selectedBg: 'rgba(80, 144, 240, 0.1)', hoverBg: '#f2f3f5' },
    { bg: '#1a1a2e', text: '#ffffff' },
  ),
};

/** The kit's configuration for the resolved theme, with a valid accent as its primary colour. */
export function themeConfig(
  resolved: ResolvedTheme,
  accent: string,
  isColor: (text: string) => boolean = isCssColor,
): ThemeConfig {
  const chosen = resolved === 'dark' ? darkThemeConfig : lightThemeConfig;
  const vars = accentVariables(accent, isColor);
  if (!vars) return chosen;
  return { ...chosen, token: { ...chosen.token, colorPrimary: vars.accent } };
}
