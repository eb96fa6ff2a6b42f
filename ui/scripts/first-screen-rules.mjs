// The rules of a stylesheet that the first screen's markup can use, taken at build time.
//
// The first screen is drawn before the page's scripts, and its first style pass matches every
// element against every rule in the head: the kit's sheet holds thousands of rules for elements
// that only later screens, dialogs and overlays show. The head gets only the rules that can match
// the first screen's elements, the whole sheet following after the first frame. A rule is kept
// unless one of its selectors' required classes is missing from the markup in every selector of
// its list: classes named only inside a functional pseudo-class (`:not()`, `:where()`, `:is()`,
// `:has()`) or an attribute selector are not required, so a rule is dropped only when it surely
// matches nothing there. Rules keep their order, so the whole sheet, linked right after the kept
// rules, gives every element what it alone would.

/**
 * The top-level items of a minified stylesheet: `{ prelude, body }` for each rule or block
 * at-rule, `{ statement }` for an at-rule without a block. Strings and comments may hold braces.
 */
export function splitRules(css) {
  const items = [];
  let start = 0;
  let depth = 0;
  let bodyStart = -1;
  for (let i = 0; i < css.length; i++) {
    const c = css[i];
    if (c === '"' || c === "'") {
      i = endOfString(css, i);
    } else if (c === '/' && css[i + 1] === '*') {
      const end = css.indexOf('*/', i + 2);
      if (end < 0) throw new Error(`an unclosed comment at ${i}`);
      i = end + 1;
    } else if (c === '{') {
      if (depth === 0) bodyStart = i;
      depth++;
    } else if (c === '}') {
      depth--;
      if (depth < 0) throw new Error(`an unopened "}" at ${i}`);
      if (depth === 0) {
        items.push({ prelude: css.slice(start, bodyStart).trim(), body: css.slice(bodyStart + 1, i) });
        start = i + 1;
      }
    } else if (c === ';' && depth === 0) {
      const statement = css.slice(start, i + 1).trim();
      if (statement !== ';') items.push({ statement });
      start = i + 1;
    }
  }
  if (depth !== 0) throw new Error('an unclosed block at the end of the stylesheet');
  if (css.slice(start).trim() !== '') throw new Error(`text after the last rule: ${css.slice(start, start + 40)}`);
  return items;
}

function endOfString(text, i) {
  const quote = text[i];
  for (let j = i + 1; j < text.length; j++) {
    if (text[j] === '\\') j++;
    else if (text[j] === quote) return j;
  }
  throw new Error(`an unclosed string at ${i}`);
}

/** `list` split at its top-level commas (not those in parentheses, brackets or strings). */
export function splitSelectorList(list) {
  const parts = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const c = list[i];
    if (c === '"' || c === "'") i = endOfString(list, i);
    else if (c === '\\') i++;
    else if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth--;
    else if (c === ',' && depth === 0) {
      parts.push(list.slice(start, i));
      start = i + 1;
    }
  }
  parts.push(list.slice(start));
  return parts.map((part) => part.trim());
}

/** The classes an element must have somewhere for `selector` to match it or its ancestors. */
export function requiredClasses(selector) {
  let plain = '';
  let depth = 0;
  for (let i = 0; i < selector.length; i++) {
    const c = selector[i];
    if (c === '"' || c === "'") {
      i = endOfString(selector, i);
      continue;
    }
    if (c === '\\') {
      if (depth === 0) plain += selector.slice(i, i + 2);
      i++;
      continue;
    }
    if (c === '(' || c === '[') depth++;
    else if (c === ')' || c === ']') depth--;
    else if (depth === 0) plain += c;
  }
  return [...plain.matchAll(/\.((?:[-\w]|\\.)+)/g)].map((m) => m[1].replace(/\\(.)/g, '$1'));
}

/** Every class that the markup's elements carry. */
export function markupClasses(markup) {
  const classes = new Set();
  for (const match of markup.matchAll(/\sclass="([^"]*)"/g))
    for (const name of match[1].split(/\s+/)) if (name !== '') classes.add(name.replace(/&amp;/g, '&'));
  return classes;
}

const KEYFRAMES = /^@(?:-\w+-)?keyframes\s+(\S+)$/;
const GROUPING = /^@(?:media|supports|layer|container)\b/;

/** The rules of `css` that can match an element of `markup`, in their order (see above). */
export function firstScreenRules(css, markup) {
  const classes = markupClasses(markup);
  const matches = (selectorList) =>
    splitSelectorList(selectorList).some((selector) => requiredClasses(selector).every((name) => classes.has(name)));
  const keep = (text) => {
    let out = '';
    for (const item of splitRules(text)) {
      if (item.statement !== undefined) out += item.statement;
      else if (KEYFRAMES.test(item.prelude)) out += `${item.prelude}{${item.body}}`;
      else if (GROUPING.test(item.prelude)) {
        const inner = keep(item.body);
        if (inner !== '') out += `${item.prelude}{${inner}}`;
      } else if (item.prelude.startsWith('@') || matches(item.prelude)) out += `${item.prelude}{${item.body}}`;
    }
    return out;
  };
  const kept = keep(css);
  // Keyframes go when no kept rule names them.
  let out = '';
  for (const item of splitRules(kept)) {
    const name = item.prelude && KEYFRAMES.exec(item.prelude)?.[1];
    if (name && !usesName(kept, name)) continue;
    out += item.statement ?? `${item.prelude}{${item.body}}`;
  }
  return out;
}

function usesName(css, name) {
  const escaped = name.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return new RegExp(`animation(?:-name)?\\s*:[^;}]*(?<![-\\w])${escaped}(?![-\\w])`).test(css);
}
