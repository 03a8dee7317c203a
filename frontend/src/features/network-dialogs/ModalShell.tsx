// The frame of the network dialogs: drawn over the whole window on a black
// overlay at 50 %, in a panel 500 px wide (at most 90 % of the window) whose
// body scrolls when longer. A click on the overlay or the close button asks
// the owner to close; the owner decides whether it may.
import { X } from 'lucide-react';
import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { cn } from '@/lib/utils';

export interface ModalShellProps {
  title: ReactNode;
  onRequestClose(): void;
  /** Hides the close button (a dialog that cannot be closed right now). */
  closable?: boolean;
  /** Stacking level; the settings dialog sits above everything and blurs the page. */
  level?: 'dialog' | 'top';
  testId?: string;
  children: ReactNode;
  footer?: ReactNode;
}

export function ModalShell({ title, onRequestClose, closable = true, level = 'dialog', testId, children, footer }: ModalShellProps) {
  return createPortal(
    <div
      data-testid={testId ? `${testId}-overlay` : undefined}
      className={cn(
        'fixed inset-0 flex items-center justify-center bg-black/50',
        level === 'top' ? 'z-[10000] backdrop-blur-[4px]' : 'z-[1000]',
      )}
      onClick={onRequestClose}
    >
      <div
        role="dialog"
        aria-modal="true"
        aria-label={typeof title === 'string' ? title : undefined}
        data-testid={testId}
        className="flex max-h-[90vh] w-[500px] max-w-[90vw] flex-col rounded-lg border bg-background text-foreground shadow-xl"
        onClick={(event) => event.stopPropagation()}
      >
        <div className="flex shrink-0 items-center justify-between border-b px-5 py-3">
          <h2 className="text-base font-semibold">{title}</h2>
          {closable && (
            <button
              type="button"
              aria-label="Close"
              className="rounded p-1 text-muted-foreground hover:bg-accent hover:text-foreground"
              onClick={onRequestClose}
            >
              <X className="h-4 w-4" />
            </button>
          )}
        </div>
        <div className="min-h-0 flex-1 space-y-4 overflow-y-auto px-5 py-4">{children}</div>
        {footer && <div className="flex shrink-0 justify-end gap-2 border-t px-5 py-3">{footer}</div>}
      </div>
    </div>,
    document.body,
  );
}

/** A labelled field with an optional hint under it. */
export function Field({ label, htmlFor, hint, children }: { label: ReactNode; htmlFor?: string; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className="space-y-1.5">
      <label htmlFor={htmlFor} className="text-sm font-medium leading-none">
        {label}
      </label>
      {children}
      {hint && <p className="text-xs text-muted-foreground">{hint}</p>}
    </div>
  );
}
