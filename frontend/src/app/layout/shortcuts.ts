// The layout's keyboard shortcuts: one table, matched by matchShortcut.
export type ShortcutAction =
  | 'open-database'
  | 'toggle-left'
  | 'toggle-bottom'
  | 'toggle-right'
  | 'toggle-theme'
  | 'tab-map'
  | 'tab-table'
  | 'tab-results'
  | 'next-scenario'
  | 'previous-scenario';

export interface Shortcut {
  action: ShortcutAction;
  key: string;
  ctrl?: boolean;
  shift?: boolean;
  alt?: boolean;
  /** How it reads in a tooltip or menu. */
  label: string;
}

export const SHORTCUTS: readonly Shortcut[] = [
  { action: 'open-database', key: 'o', ctrl: true, label: 'Ctrl+O' },
  { action: 'toggle-left', key: 'b', ctrl: true, label: 'Ctrl+B' },
  { action: 'toggle-bottom', key: 'j', ctrl: true, label: 'Ctrl+J' },
  { action: 'toggle-right', key: 'b', ctrl: true, alt: true, label: 'Ctrl+Alt+B' },
  { action: 'toggle-theme', key: 'l', ctrl: true, shift: true, label: 'Ctrl+Shift+L' },
  { action: 'tab-map', key: '1', alt: true, label: 'Alt+1' },
  { action: 'tab-table', key: '2', alt: true, label: 'Alt+2' },
  { action: 'tab-results', key: '3', alt: true, label: 'Alt+3' },
  { action: 'next-scenario', key: 'pagedown', alt: true, label: 'Alt+PageDown' },
  { action: 'previous-scenario', key: 'pageup', alt: true, label: 'Alt+PageUp' },
];

export const shortcutLabel = (action: ShortcutAction) => SHORTCUTS.find((s) => s.action === action)?.label ?? '';

/** The shortcut as aria-keyshortcuts names it ("Control+B"): the toolbar's tooltips are the buttons' names alone. */
export const keyShortcut = (action: ShortcutAction) => shortcutLabel(action).replace(/\bCtrl\b/, 'Control');

export interface KeyLike {
  key: string;
  code?: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** The action of a key press, or null. Ctrl and Cmd count alike; Alt+digit is read from the key's code. */
export function matchShortcut(event: KeyLike): ShortcutAction | null {
  const ctrl = event.ctrlKey || event.metaKey;
  let key = event.key.toLowerCase();
  if (event.code?.startsWith('Digit')) key = event.code.slice(5);
  else if (event.code?.startsWith('Key')) key = event.code.slice(3).toLowerCase();
  for (const s of SHORTCUTS) {
    if (s.key === key && !!s.ctrl === ctrl && !!s.shift === event.shiftKey && !!s.alt === event.altKey) return s.action;
  }
  return null;
}

/** Typing in a field keeps its keys, except the Ctrl shortcuts. */
export function isTypingTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  return target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName);
}
