// The logs tab: the log buffer of the main layout
// and its viewer.
export { useLogBuffer, formatLogLine, type LogBuffer } from './useLogBuffer';
export { LogsPanel } from './LogsPanel';
