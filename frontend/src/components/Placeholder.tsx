// What a tab shows until the panel that fills it is built: a plain note that
// says what will be there. Never a broken panel.
import type { ReactNode } from 'react';
import { Construction } from 'lucide-react';
import { cn } from '@/lib/utils';

export interface PlaceholderProps {
  title: string;
  /** What the panel will show and do. */
  children: ReactNode;
  testId?: string;
  /** Smaller type and padding, for the narrow side areas. */
  compact?: boolean;
}

export function Placeholder({ title, children, testId, compact = false }: PlaceholderProps) {
  return (
    <div
      data-testid={testId}
      data-placeholder
      className={cn('flex w-full items-center justify-center', compact ? 'p-3' : 'h-full p-6')}
    >
      <div className={cn('max-w-md text-center text-muted-foreground', compact ? 'text-xs' : 'text-sm')}>
        <Construction className="mx-auto mb-3 h-6 w-6 opacity-60" aria-hidden />
        <p className="mb-1 font-medium text-foreground">{title}</p>
        <p>{children}</p>
        <p className="mt-2 text-xs opacity-70">Not built yet in this version.</p>
      </div>
    </div>
  );
}
