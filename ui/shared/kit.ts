/**
 * The kit's button settings for the whole page: a label of two characters shows as written. The
 * kit would put a space between them ("确 定"); where a label wants one it is written in the text.
 */
export const KIT_BUTTON = { autoInsertSpace: false } as const;
