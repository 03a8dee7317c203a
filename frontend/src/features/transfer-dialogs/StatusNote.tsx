// A dialog's status line: what runs now, what is done, or why it failed.
import type { ReactNode } from 'react';
import { cn } from '@/lib/utils';

const TONES = {
  busy: 'border',
  done: 'border border-primary/40 bg-primary/10',
  failed: 'border border-destructive/50 bg-destructive/10 text-destructive',
} as const;

export function StatusNote({ tone, children, testId }: { tone: keyof typeof TONES; children: ReactNode; testId?: string }) {
  return (
    <p role={tone === 'failed' ? 'alert' : 'status'} data-testid={testId} className={cn('rounded-md px-3 py-2 text-sm', TONES[tone])}>
      {children}
    </p>
  );
}
