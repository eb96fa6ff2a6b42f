export { Cover, COVER_FALLBACK, COVER_PLACEHOLDER } from './Cover';
export { EmptyState } from './EmptyState';
export { formatDuration, initialOf } from './format';
export { createLatestGate, useLatestGate, type LatestGate } from './latest';
export { resolveServiceUrl } from './serviceUrl';
export { ServiceBaseContext, useServiceBase } from './serviceBase';
export { FALLBACK_LANGUAGE, LANGUAGE_KEY, resources, setupI18n, startLanguage, switchLanguage } from './i18n';
export { PagePlaceholder } from './PagePlaceholder';
export { copyText } from './clipboard';
