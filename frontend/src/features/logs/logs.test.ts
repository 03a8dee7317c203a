import { describe, expect, it } from 'vitest';
import { formatLogRecord } from './useLogBuffer';
import { filterLines } from './LogsPanel';

describe('logs', () => {
  it('filters by the search text in any case; an empty search keeps every line', () => {
    const lines = ['[10:00:00] ERROR: solver failed', '[10:00:01] Backend ready', '[10:00:02] WARN: no Error here?'];
    expect(filterLines(lines, 'error')).toEqual([lines[0], lines[2]]);
    expect(filterLines(lines, '')).toBe(lines);
  });

  it('keeps application records of warnings and errors only, marked by level', () => {
    const at = new Date(2024, 0, 1, 10, 0, 0);
    expect(formatLogRecord({ message: 'started', level: 3 }, at)).toBeNull();
    expect(formatLogRecord({ message: 'slow', level: 4 }, at)).toBe(`[${at.toLocaleTimeString()}] WARN: slow`);
    expect(formatLogRecord({ message: 'boom', level: 5 }, at)).toBe(`[${at.toLocaleTimeString()}] ERROR: boom`);
  });
});
