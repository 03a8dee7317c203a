// A small square icon button with its text as tooltip and accessible label
// (the layout's toolbar and panel actions).
import { forwardRef, type ButtonHTMLAttributes } from 'react';
import { cn } from '@/lib/utils';

export interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  label: string;
  /** Edge length in px: 30 in the toolbar, 28 in panel headers. */
  size?: number;
  active?: boolean;
}

export const IconButton = forwardRef<HTMLButtonElement, IconButtonProps>(
  ({ label, size = 28, active = false, className, style, children, ...props }, ref) => (
    <button
      ref={ref}
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={active || undefined}
      className={cn(
        'inline-flex shrink-0 items-center justify-center rounded-md text-muted-foreground transition-colors hover:bg-accent hover:text-accent-foreground focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring disabled:pointer-events-none disabled:opacity-50 [&_svg]:size-4',
        active && 'bg-accent text-primary',
        className,
      )}
      style={{ width: size, height: size, ...style }}
      {...props}
    >
      {children}
    </button>
  ),
);
IconButton.displayName = 'IconButton';
