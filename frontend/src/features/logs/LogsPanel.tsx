// Until the full logs viewer comes (search, levels, theme), the
// lines of the log buffer as plain monospace text, newest at the bottom.
import { useEffect, useRef } from 'react';

export function LogsPanel({ lines }: { lines: string[] }) {
  const end = useRef<HTMLDivElement>(null);
  useEffect(() => end.current?.scrollIntoView?.({ block: 'end' }), [lines]);
  if (lines.length === 0) {
    return (
      <p data-testid="logs-empty" className="p-4 text-sm text-muted-foreground">
        No log lines yet: backend output and attribute changes appear here.
      </p>
    );
  }
  return (
    <div data-testid="log-lines" className="h-full overflow-auto p-2 font-mono text-xs leading-5">
      {lines.map((line, i) => (
        <div key={i} className={line.includes('] ERROR: ') ? 'text-destructive' : undefined}>
          {line}
        </div>
      ))}
      <div ref={end} />
    </div>
  );
}
