/**
 * The first screen drawn before the scripts run: the build renders the layout from the page's
 * own components into "/index.html" (`firstScreen.render.tsx`), once for each interface
 * language, with the kit's theme variables of both colour schemes. A small script in the page
 * puts the markup for the start's language into the root element while the document is parsed;
 * the page's scripts then take it over (hydration) instead of drawing it again.
 *
 * The layout is only right when the agreement was accepted, which the store file tells once the
 * scripts run. The page keeps the last answer in web storage, and the markup is put in only when
 * it says "accepted": a first start (or a lost store) draws the agreement as before.
 */

/** Web-storage key of the agreement's last known status ("accepted", or absent). */
export const AGREEMENT_HINT_KEY = 'quillora-agreement';
/** The interface languages whose first screen the build renders. */
export const FIRST_SCREEN_LANGUAGES = ['zh-CN', 'en-US'] as const;
/** Id prefix of the templates that hold the markup (one for each distinct markup of the languages). */
export const FIRST_SCREEN_TEMPLATE = 'first-screen-';
/** Attribute of the root element: the language whose markup the page's script put in. */
export const FIRST_SCREEN_ATTRIBUTE = 'data-first-screen';
/** Attribute of the head's style elements with the kit's theme variables for the first screen. */
export const FIRST_SCREEN_STYLE_ATTRIBUTE = 'data-first-screen-style';
/**
 * Name of the head's meta elements that name the page's module scripts (the main script first,
 * then those it imports), which the chooser loads.
 */
export const FIRST_SCREEN_MODULE_META = 'quillora-module';

/** Keeps the agreement's status for the next start's first screen. */
export function rememberAgreement(status: 'pending' | 'accepted', storage: Pick<Storage, 'setItem' | 'removeItem'>) {
  try {
    if (status === 'accepted') storage.setItem(AGREEMENT_HINT_KEY, 'accepted');
    else storage.removeItem(AGREEMENT_HINT_KEY);
  } catch {
    // Without web storage every start draws its first screen from the scripts.
  }
}

/**
 * The script that runs in the page while the document is parsed, right after the root element:
 * it picks the start's language as the page's start does (the stored choice, else Chinese for a
 * "zh" browser language or a locale of no language such as C, and English otherwise), sets the
 * resolved colour scheme on the document element, and puts that language's markup into the root
 * when the agreement was accepted last time. The page's start checks what it did (the root's attribute) before it takes it over.
 * Until then the markup is inert: it has no handlers yet, and a press, a focus or typed text
 * would be lost (or half taken) when the scripts take over; it answers once they have.
 *
 * It also loads the page's module scripts, which the build names in meta elements instead of
 * loading them from the head: a module script of the page would run as soon as the document is
 * parsed, before the engine draws a frame, and the engine compiles preloaded modules on the
 * page's thread as they arrive, so the first screen would only show once the scripts are done.
 * With the markup in, they load after the next frame (at once while the page is hidden, which
 * draws no frame).
 */
export function chooserScript(languageKey: string, templateOf: Record<string, string>): string {
  return `(function(){var d=document,r=d.getElementById('root'),s=null;try{s=window.localStorage}catch(e){}
var g=function(k){try{return s&&s.getItem(k)}catch(e){return null}};
d.documentElement.setAttribute('data-theme',window.matchMedia&&window.matchMedia('(prefers-color-scheme: dark)').matches?'dark':'light');
var l=g(${JSON.stringify(languageKey)});if(!l){var n=navigator.language,c=n==null?'':String(n).trim().toLowerCase().split('.')[0];l=c===''||c==='c'||c==='posix'||c.indexOf('zh')===0?'zh-CN':'en-US'}
var m=${JSON.stringify(templateOf)},t=Object.prototype.hasOwnProperty.call(m,l)?d.getElementById(m[l]):null;
var drawn=!!(r&&t&&g(${JSON.stringify(AGREEMENT_HINT_KEY)})==='accepted');
if(drawn){r.appendChild(t.content.cloneNode(true));r.setAttribute(${JSON.stringify(FIRST_SCREEN_ATTRIBUTE)},l);r.setAttribute('inert','')}
var ms=d.querySelectorAll('meta[name="${FIRST_SCREEN_MODULE_META}"]'),started=false;if(!ms.length)return;
var go=function(){if(started)return;started=true;for(var i=ms.length-1;i>=0;i--){var n=d.createElement(i?'link':'script'),u=ms[i].getAttribute('content');n.crossOrigin='';if(i){n.rel='modulepreload';n.href=u}else{n.type='module';n.src=u}d.head.appendChild(n)}};
if(drawn&&d.visibilityState!=='hidden'){d.addEventListener('visibilitychange',go);requestAnimationFrame(function(){setTimeout(go,0)})}else go()})();`;
}

/** Removes what only the first screen needed, once the page's own styles and markup are in. */
export function dropFirstScreen(doc: Document) {
  doc.getElementById('root')?.removeAttribute('inert');
  for (const node of doc.querySelectorAll(
    `style[${FIRST_SCREEN_STYLE_ATTRIBUTE}], template[id^="${FIRST_SCREEN_TEMPLATE}"]`,
  ))
    node.remove();
}
