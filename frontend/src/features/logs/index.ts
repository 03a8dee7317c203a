// The logs tab: the log buffer of the main layout (Part 7.106, algorithm 1)
// and its viewer (Part 7.107).
export { useLogBuffer, formatLogLine, type LogBuffer } from './useLogBuffer';
export { LogsPanel } from './LogsPanel';
