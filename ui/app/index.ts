export { App } from './App';
export { routes } from './routes';
export { guardFileDrops, startMainPage } from './start';
