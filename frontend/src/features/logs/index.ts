// The logs tab: the log buffer of the main layout
// and its viewer.
export { useLogBuffer, formatLogLine, formatLogRecord, type LogBuffer } from './useLogBuffer';
export { LogsViewer, filterLines, type LogsViewerProps } from './LogsPanel';
