export interface FirstScreen {
    markup: Record<string, string>;
    styles: { dark: string; light: string };
    head: string;
    body: string;
    moduleMeta: string;
}
export function renderFirstScreen(mode?: string): Promise<FirstScreen>;
