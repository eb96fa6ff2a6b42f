/**
 * Writes a text to the clipboard. Where the clipboard API is missing or refused
 * (an insecure origin, a web view without the permission), the text is put in a
 * hidden field, selected and copied the old way. Rejects when both fail.
 */
export async function copyText(text: string, doc: Document = document): Promise<void> {
  try {
    const clipboard = doc.defaultView?.navigator.clipboard;
    if (!clipboard) throw new Error('no clipboard');
    await clipboard.writeText(text);
    return;
  } catch {
    // Fall through to the selection copy.
  }
  const field = doc.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  doc.body.append(field);
  try {
    field.select();
    let copied = false;
    try {
      copied = doc.execCommand('copy');
    } catch {
      copied = false;
    }
    if (!copied) throw new Error('copy refused');
  } finally {
    field.remove();
  }
}
