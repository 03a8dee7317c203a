// The frame of every area: a 40 px header (title at the left,
// the panel's actions at the right) over a body without padding.
import type { ButtonHTMLAttributes, ReactNode } from 'react';
import { cn } from '@/lib/utils';

export interface PanelFrameProps {
  title: ReactNode;
  actions?: ReactNode;
  children: ReactNode;
  testId?: string;
  padded?: boolean;
}

export function PanelFrame({ title, actions, children, testId, padded = false }: PanelFrameProps) {
  return (
    <section data-testid={testId} className="flex h-full min-h-0 flex-col bg-background">
      <header className="flex h-10 shrink-0 items-center justify-between gap-2 border-b bg-muted/50 px-2">
        <div className="flex min-w-0 items-center gap-1">{title}</div>
        <div className="flex items-center gap-1">{actions}</div>
      </header>
      <div className={cn('relative min-h-0 flex-1 overflow-auto', padded && 'p-4')}>{children}</div>
    </section>
  );
}

interface TabButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  active: boolean;
  /** "pill" in the centre and right panels, "underline" in the bottom panel. */
  look?: 'pill' | 'underline';
}

export function TabButton({ active, look = 'pill', disabled, className, children, ...props }: TabButtonProps) {
  return (
    <button
      type="button"
      role="tab"
      aria-selected={active}
      disabled={disabled}
      className={cn(
        'inline-flex items-center gap-1.5 whitespace-nowrap text-[13px] transition-colors [&_svg]:size-3.5',
        look === 'pill' && 'h-7 rounded-md px-2.5',
        look === 'pill' && active && 'bg-muted font-semibold text-primary',
        look === 'underline' && 'h-9 border-b-2 border-transparent px-2.5',
        look === 'underline' && active && 'border-primary font-semibold text-foreground',
        !active && !disabled && 'text-muted-foreground hover:text-foreground',
        disabled && 'cursor-not-allowed text-muted-foreground/40 opacity-50',
        className,
      )}
      {...props}
    >
      {children}
    </button>
  );
}
