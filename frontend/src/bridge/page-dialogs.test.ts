import { describe, expect, it, vi } from 'vitest';
import { replacePageDialogs } from './page-dialogs';

function fakePage() {
  const own = { alert: vi.fn(), confirm: vi.fn(() => true) };
  const win = { alert: own.alert, confirm: own.confirm } as unknown as Window;
  return { win, own };
}

describe('page dialogs', () => {
  it('sends alert and confirm to the native dialogs, confirm answering asynchronously', async () => {
    const { win, own } = fakePage();
    const dialogs = { message: vi.fn(async () => {}), confirm: vi.fn(async () => false) };
    replacePageDialogs(win, dialogs);

    expect(win.alert('Saved 3 buses')).toBeUndefined();
    await expect(win.confirm('Delete bus North?') as unknown as Promise<boolean>).resolves.toBe(false);
    expect(dialogs.message).toHaveBeenCalledWith('Saved 3 buses');
    expect(dialogs.confirm).toHaveBeenCalledWith('Delete bus North?');
    expect(own.alert).not.toHaveBeenCalled();
    expect(own.confirm).not.toHaveBeenCalled();
  });

  it("falls back to the page's own dialogs where no native one can be shown", async () => {
    const { win, own } = fakePage();
    const unavailable = async () => {
      throw 'Native dialogs are not available in browser mode';
    };
    replacePageDialogs(win, { message: unavailable, confirm: unavailable });

    win.alert(42);
    await expect(win.confirm() as unknown as Promise<boolean>).resolves.toBe(true);
    await vi.waitFor(() => expect(own.alert).toHaveBeenCalledWith('42'));
    expect(own.confirm).toHaveBeenCalledWith('');
  });
});
