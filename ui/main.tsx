import './styles/global.css';
import { startMainPage } from './app';

startMainPage(document.getElementById('root')!);
