// What a tab shows until the Part that fills it is built: a plain note that
// says what will be there. Never a broken panel.
import type { ReactNode } from 'react';
import { Construction } from 'lucide-react';

export interface PlaceholderProps {
  title: string;
  /** The Part of the specification that builds it, e.g. "7.114". */
  part: string;
  /** What the panel will show and do. */
  children: ReactNode;
  testId?: string;
}

export function Placeholder({ title, part, children, testId }: PlaceholderProps) {
  return (
    <div data-testid={testId} data-placeholder={part} className="flex h-full w-full items-center justify-center p-6">
      <div className="max-w-md text-center text-sm text-muted-foreground">
        <Construction className="mx-auto mb-3 h-6 w-6 opacity-60" aria-hidden />
        <p className="mb-1 font-medium text-foreground">{title}</p>
        <p>{children}</p>
        <p className="mt-2 text-xs opacity-70">Coming with Part {part}.</p>
      </div>
    </div>
  );
}
