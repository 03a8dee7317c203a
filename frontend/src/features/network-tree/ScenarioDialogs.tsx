// The network tree's own dialogs: creating a scenario, confirming a
// scenario's deletion, and the note shown for a network's settings.
import { X } from 'lucide-react';
import { useEffect, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { errorMessage } from '@/bridge';
import { Button, Input, Textarea } from '@/components/ui';

export interface ScenarioTarget {
  networkKey: string;
  scenarioId: number;
  scenarioName: string;
}

function Modal({ label, children, onClose }: { label: string; children: ReactNode; onClose(): void }) {
  return createPortal(
    <div
      className="fixed inset-0 flex items-center justify-center bg-black/50"
      style={{ zIndex: 1000 }}
      onMouseDown={(e) => e.target === e.currentTarget && onClose()}
    >
      <div role="dialog" aria-modal="true" aria-label={label} className="w-[400px] max-w-[90vw] rounded-lg border bg-background shadow-lg">
        {children}
      </div>
    </div>,
    document.body,
  );
}

export function ScenarioCreateDialog({
  networkKey,
  onClose,
  onCreate,
}: {
  networkKey: string | null;
  onClose(): void;
  onCreate(name: string, description: string | undefined): Promise<unknown>;
}) {
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (networkKey === null) {
      setName('');
      setDescription('');
    }
  }, [networkKey]);
  if (networkKey === null) return null;

  const submit = async () => {
    if (!name.trim()) return;
    setBusy(true);
    try {
      await onCreate(name.trim(), description.trim() || undefined);
      onClose();
    } catch (error) {
      alert(`Failed to create scenario: ${errorMessage(error)}`);
    } finally {
      setBusy(false);
    }
  };

  return (
    <Modal label="Create New Scenario" onClose={onClose}>
      <div className="flex items-center justify-between border-b px-5 py-3">
        <h2 className="text-base font-semibold">Create New Scenario</h2>
        <button type="button" aria-label="Close" className="text-muted-foreground hover:text-foreground" onClick={onClose}>
          <X className="size-4" />
        </button>
      </div>
      <form
        className="space-y-4 p-5"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <label className="block space-y-1.5 text-sm font-medium">
          <span>Scenario Name</span>
          <Input autoFocus required placeholder="Enter scenario name" value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <label className="block space-y-1.5 text-sm font-medium">
          <span>Description (Optional)</span>
          <Textarea
            className="min-h-[80px]"
            placeholder="Enter scenario description"
            value={description}
            onChange={(e) => setDescription(e.target.value)}
          />
        </label>
        <div className="flex justify-end gap-2">
          <Button type="button" variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" disabled={busy || !name.trim()}>
            {busy ? 'Creating...' : 'Create Scenario'}
          </Button>
        </div>
      </form>
    </Modal>
  );
}

export function ScenarioDeleteDialog({
  target,
  onClose,
  onDelete,
}: {
  target: ScenarioTarget | null;
  onClose(): void;
  onDelete(target: ScenarioTarget): Promise<unknown>;
}) {
  const [busy, setBusy] = useState(false);
  if (target === null) return null;
  const confirmDelete = async () => {
    setBusy(true);
    try {
      await onDelete(target);
      onClose();
    } catch (error) {
      alert(`Failed to delete scenario: ${errorMessage(error)}`);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Modal label="Delete Scenario" onClose={() => !busy && onClose()}>
      <div className="space-y-4 p-5">
        <h2 className="text-base font-semibold">Delete Scenario</h2>
        <p className="text-sm">
          Are you sure you want to delete scenario <strong>&quot;{target.scenarioName}&quot;</strong>?
          <br />
          <br />
          This will also delete all scenario-specific attributes and cannot be undone.
        </p>
        <div className="flex justify-end gap-2">
          <Button variant="outline" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button
            disabled={busy}
            className="bg-[hsl(0_84%_60%)] text-white hover:bg-[hsl(0_84%_50%)]"
            onClick={() => void confirmDelete()}
          >
            {busy ? 'Deleting...' : 'Delete Scenario'}
          </Button>
        </div>
      </div>
    </Modal>
  );
}
