import { App } from 'antd';
import { getErrorMessage } from '../../api';
import { useStores } from '../../stores';

/** A load failure that means the stored login is no longer good. */
export function isLoginFailure(message: string): boolean {
  return message.includes('请先登录') || message.includes('401') || message.includes('认证');
}

/**
 * What the account pages do with a failed load: a lapsed login puts the page
 * back into the logged-out view; anything else is shown.
 */
export function useLoadFailure() {
  const { auth } = useStores();
  const { message } = App.useApp();
  return (error: unknown) => {
    const text = getErrorMessage(error);
    if (isLoginFailure(text)) auth.setState({ accountState: { loggedIn: false }, userInfo: null });
    else message.error(text);
  };
}
