import { describe, expect, it } from 'vitest';
import { matchShortcut } from './shortcuts';

const key = (key: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }> = {}, code?: string) => ({
  key,
  code,
  ctrlKey: false,
  metaKey: false,
  shiftKey: false,
  altKey: false,
  ...mods,
});

describe('matchShortcut', () => {
  it.each([
    ['Ctrl+O', key('o', { ctrlKey: true }), 'open-database'],
    ['Cmd+O', key('o', { metaKey: true }), 'open-database'],
    ['Ctrl+B', key('b', { ctrlKey: true }), 'toggle-left'],
    ['Ctrl+Alt+B', key('∫', { ctrlKey: true, altKey: true }, 'KeyB'), 'toggle-right'],
    ['Ctrl+J', key('j', { ctrlKey: true }), 'toggle-bottom'],
    ['Ctrl+Shift+L', key('L', { ctrlKey: true, shiftKey: true }, 'KeyL'), 'toggle-theme'],
    ['Alt+1 (a layout that types ¡)', key('¡', { altKey: true }, 'Digit1'), 'tab-map'],
    ['Alt+3', key('3', { altKey: true }), 'tab-results'],
    ['Alt+PageDown', key('PageDown', { altKey: true }, 'PageDown'), 'next-scenario'],
    ['Alt+PageUp', key('PageUp', { altKey: true }, 'PageUp'), 'previous-scenario'],
    ['plain O', key('o'), null],
    ['Ctrl+Shift+O', key('O', { ctrlKey: true, shiftKey: true }), null],
    ['1 without Alt', key('1'), null],
  ] as const)('%s', (_, event, action) => expect(matchShortcut(event)).toBe(action));
});
