// The terminal panel. Loaded only with its tab (xterm.js).
export { TerminalPanel as default, type TerminalControls, type TerminalPanelProps } from './TerminalPanel';
