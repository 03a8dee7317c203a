// The terminal panel (Part 7.107). Loaded only with its tab (xterm.js).
export { TerminalPanel as default } from './TerminalPanel';
