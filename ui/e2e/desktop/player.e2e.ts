import { onlineSongScenarios } from '../scenarios/onlineSongs';
import { playerScenarios } from '../scenarios/player';
import { describeDesktop, useDesktop } from './suite';

describeDesktop('the player in the desktop window', () => {
  const run = useDesktop();
  playerScenarios(() => run);
  onlineSongScenarios(() => run);
});
