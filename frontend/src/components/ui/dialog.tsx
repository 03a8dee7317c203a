// The program's own modal: nothing while closed; when open a
// full-window overlay (black at 80 %) whose click asks the caller to close,
// and its children. No Escape handling and no focus trap, by design.
import { forwardRef, type HTMLAttributes, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cn } from '@/lib/utils';

export interface DialogProps {
  open: boolean;
  onOpenChange?: (open: boolean) => void;
  children: ReactNode;
  /** Classes added to the overlay (its stacking level, its shade). */
  overlayClassName?: string;
}

export function Dialog({ open, onOpenChange, children, overlayClassName }: DialogProps) {
  if (!open) return null;
  return createPortal(
    <>
      <div data-testid="dialog-overlay" className={cn('fixed inset-0 z-50 bg-black/80', overlayClassName)} onClick={() => onOpenChange?.(false)} />
      {children}
    </>,
    document.body,
  );
}

export const DialogContent = forwardRef<HTMLDivElement, HTMLAttributes<HTMLDivElement>>(({ className, ...props }, ref) => (
  <div
    ref={ref}
    role="dialog"
    aria-modal="true"
    className={cn(
      'fixed left-[50%] top-[50%] z-50 grid w-full max-w-lg translate-x-[-50%] translate-y-[-50%] gap-4 border bg-background p-6 shadow-lg sm:rounded-lg',
      className,
    )}
    {...props}
  />
));
DialogContent.displayName = 'DialogContent';

export function DialogHeader({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn('flex flex-col space-y-1.5 text-center sm:text-left', className)} {...props} />;
}

export function DialogFooter({ className, ...props }: HTMLAttributes<HTMLDivElement>) {
  return <div className={cn('flex flex-col-reverse sm:flex-row sm:justify-end sm:space-x-2', className)} {...props} />;
}

export const DialogTitle = forwardRef<HTMLHeadingElement, HTMLAttributes<HTMLHeadingElement>>(({ className, ...props }, ref) => (
  <h2 ref={ref} className={cn('text-lg font-semibold leading-none tracking-tight', className)} {...props} />
));
DialogTitle.displayName = 'DialogTitle';
