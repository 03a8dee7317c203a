// The pending deletion question, drawn above everything else. The close
// button, Cancel and a click on the backdrop answer no.
import { X } from 'lucide-react';
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui';
import { cn } from '@/lib/utils';
import { confirmationTexts, useDeleteConfirmation } from './deletion';

export function DeleteConfirmationDialog() {
  const { data, confirm, cancel } = useDeleteConfirmation();
  if (!data) return null;
  const texts = confirmationTexts(data);
  const connected = data.connectedComponents ?? [];
  return (
    <Dialog open onOpenChange={(open) => !open && cancel()} overlayClassName="z-[99999] bg-black/50">
      <DialogContent
        data-testid="delete-confirmation"
        aria-label={texts.title}
        className="z-[99999] max-h-[80vh] w-[90vw] max-w-[500px] overflow-y-auto"
      >
        <button
          type="button"
          aria-label="Close"
          className="absolute right-4 top-4 rounded-sm opacity-70 hover:opacity-100"
          onClick={cancel}
        >
          <X className="size-4" />
        </button>
        <DialogHeader>
          <DialogTitle>{texts.title}</DialogTitle>
        </DialogHeader>
        <div className="space-y-3 text-sm">
          <p className={cn(texts.warning && 'text-destructive')}>{texts.message}</p>
          {connected.length > 0 && (
            <div className="space-y-2">
              <p className="font-semibold">Components that will be deleted along with this bus:</p>
              <ul className="max-h-48 overflow-y-auto rounded border bg-muted/40 p-2 text-xs">
                {connected.map((c, i) => (
                  <li key={i}>
                    • {c.component_type}: {c.name}
                  </li>
                ))}
              </ul>
              <p className="font-semibold">⚠️ All of these components will be permanently removed from your network.</p>
            </div>
          )}
          <p className="font-semibold">This action cannot be undone.</p>
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={cancel}>
            Cancel
          </Button>
          <Button variant="destructive" onClick={confirm}>
            {texts.confirmLabel}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
