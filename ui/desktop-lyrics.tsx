import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/global.css';
import { DesktopLyricsPage } from './player';

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <DesktopLyricsPage />
  </StrictMode>,
);
