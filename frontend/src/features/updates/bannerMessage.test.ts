import { describe, expect, it } from 'vitest';
import { bannerMessage } from './bannerMessage';
import { initialUpdateCheckerState, type UpdateCheckerState } from './useUpdateChecker';

const state = (s: Partial<UpdateCheckerState>): UpdateCheckerState => ({ ...initialUpdateCheckerState, version: '0.2.3', ...s });

describe('the update banner shows the first message that applies', () => {
  it.each([
    ['nothing going on', state({}), true, false, null],
    ['an installed update', state({ updateInstalled: true, error: 'x' }), false, false, ['restart', 'Update 0.2.3 installed']],
    ['an installed update, restart message hidden', state({ updateInstalled: true }), false, true, null],
    ['an error, over everything else', state({ error: 'no network', installing: true, checking: true }), true, false, ['error', 'Update error: no network']],
    ['installing', state({ installing: true, downloading: true }), false, false, ['installing', 'Installing update...']],
    ['downloading', state({ downloading: true, checking: true }), false, false, ['downloading', 'Downloading update 0.2.3...']],
    ['checking', state({ checking: true, available: true }), true, false, ['checking', 'Checking for updates...']],
    ['available with a handle', state({ available: true }), true, false, ['available', 'Update 0.2.3 available']],
    ['available without a handle', state({ available: true }), false, false, null],
  ] as const)('%s', (_, s, hasHandle, restartHidden, expected) => {
    const message = bannerMessage({ state: s, hasHandle, restartHidden });
    expect(message && [message.kind, message.text]).toEqual(expected);
  });
});
