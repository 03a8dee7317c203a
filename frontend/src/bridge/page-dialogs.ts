// The page's alert and confirm, answered by the native message dialogs. A
// native confirmation cannot block the page, so confirm returns a promise of
// the answer. Where no native dialog can be shown (browser mode), the page's
// own dialogs answer instead.
import type { Bridge } from './bridge';

type Dialogs = Pick<Bridge['dialog'], 'message' | 'confirm'>;

export function replacePageDialogs(win: Window, dialogs: Dialogs): void {
  const pageAlert = win.alert.bind(win);
  const pageConfirm = win.confirm.bind(win);
  win.alert = (message?: unknown): void => {
    const text = String(message ?? '');
    dialogs.message(text).catch(() => pageAlert(text));
  };
  const confirm = (message?: string): Promise<boolean> => {
    const text = String(message ?? '');
    return dialogs.confirm(text).catch(() => Boolean(pageConfirm(text)));
  };
  // The page's code awaits the answer; the DOM's type says boolean.
  win.confirm = confirm as unknown as Window['confirm'];
}
