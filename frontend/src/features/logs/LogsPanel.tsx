// The logs viewer: the lines of the layout's log buffer, filtered by the
// search text (any case), following the end as lines arrive unless a search
// is set.
import { memo, useEffect, useMemo, useRef } from 'react';
import { Input } from '@/components/ui';
import { cn } from '@/lib/utils';

export const FOLLOW_DELAY_MS = 16;

export interface LogsViewerProps {
  lines: string[];
  /** Whether the log events are listened to yet (shown as data-listening). */
  listening?: boolean;
  theme?: 'light' | 'dark';
  showSearch?: boolean;
  searchText?: string;
  onSearchTextChange?(text: string): void;
}

export function filterLines(lines: string[], searchText: string): string[] {
  if (!searchText) return lines;
  const wanted = searchText.toLowerCase();
  return lines.filter((line) => line.toLowerCase().includes(wanted));
}

export const LogsViewer = memo(function LogsViewer({
  lines,
  listening = true,
  theme = 'dark',
  showSearch = false,
  searchText = '',
  onSearchTextChange,
}: LogsViewerProps) {
  const list = useRef<HTMLDivElement>(null);
  const shown = useMemo(() => filterLines(lines, searchText), [lines, searchText]);

  useEffect(() => {
    if (searchText) return;
    const timer = setTimeout(() => {
      if (list.current) list.current.scrollTop = list.current.scrollHeight;
    }, FOLLOW_DELAY_MS);
    return () => clearTimeout(timer);
    // Follows a change in the number of lines only.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [lines.length]);

  return (
    <div
      data-testid="logs-viewer"
      data-listening={listening}
      className={cn('flex h-full min-h-0 flex-col', theme === 'dark' ? 'bg-card' : 'bg-white text-neutral-900')}
    >
      {showSearch && (
        <div className="shrink-0 border-b p-2">
          <Input
            autoFocus
            aria-label="Search logs"
            placeholder="Search logs..."
            value={searchText}
            onChange={(e) => onSearchTextChange?.(e.target.value)}
            className="h-7 text-xs"
          />
        </div>
      )}
      {lines.length === 0 ? (
        <div data-testid="logs-empty" className="p-4 text-sm text-muted-foreground">
          <p>No logs yet</p>
          <p className="text-xs">Backend job logs will appear here when operations run</p>
        </div>
      ) : shown.length === 0 ? (
        <div className="p-4 text-sm text-muted-foreground">
          <p>No logs match current search</p>
          <p className="text-xs">Try adjusting your search criteria</p>
        </div>
      ) : (
        <div
          ref={list}
          data-testid="log-lines"
          className="min-h-0 flex-1 overflow-auto p-2 font-mono text-xs"
          style={{ lineHeight: 1.4 }}
        >
          {shown.map((line, i) => (
            <div
              key={`${i}:${line.slice(0, 50)}`}
              className={cn('whitespace-pre-wrap break-all', line.includes('] ERROR: ') && 'text-destructive')}
            >
              {line}
            </div>
          ))}
        </div>
      )}
    </div>
  );
});
