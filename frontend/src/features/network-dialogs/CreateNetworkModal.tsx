// The dialog that collects a new network's settings: name, description,
// time axis and default carriers. The owner's confirm callback does the
// creation (where to save, create_network_database) and says how it ended:
// created (the dialog closes and resets), cancelled (no file chosen: the
// form stays as the user left it), or it throws (the error shows and the
// form keeps its values).
import { Loader2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import { errorMessage, type NetworkConfig } from '@/bridge';
import { Button, Input, Textarea } from '@/components/ui';
import { TimeAxisInputs } from './AxisInputs';
import { checkCreateForm, defaultCreateForm, toNetworkConfig, type CreateNetworkForm } from './createNetworkForm';
import { Field, ModalShell } from './ModalShell';
import { previewText } from './timeAxis';

export type CreateOutcome = 'created' | 'cancelled';

export interface CreateNetworkModalProps {
  isOpen: boolean;
  onClose(): void;
  onConfirm(config: NetworkConfig): Promise<CreateOutcome>;
}

export function CreateNetworkModal({ isOpen, onClose, onConfirm }: CreateNetworkModalProps) {
  const [form, setForm] = useState<CreateNetworkForm>(() => defaultCreateForm());
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // Closed from outside: nothing stays busy.
  useEffect(() => {
    if (!isOpen) setBusy(false);
  }, [isOpen]);

  if (!isOpen) return null;

  const check = checkCreateForm(form);
  const update = (next: Partial<CreateNetworkForm>) => {
    setError(null);
    setForm((f) => ({ ...f, ...next }));
  };
  const close = () => {
    if (busy) return;
    setForm(defaultCreateForm());
    setError(null);
    onClose();
  };

  const submit = async () => {
    if (check.problems.length > 0 || !check.axis.ok) {
      console.warn('⚠️ [CreateNetworkModal] Form validation failed:', check.problems);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const outcome = await onConfirm(toNetworkConfig(form, check.axis.minutes));
      if (outcome === 'created') setForm(defaultCreateForm());
    } catch (reason) {
      console.error('❌ [CreateNetworkModal] Error creating network:', reason);
      setError(`Failed to create network: ${errorMessage(reason)}`);
    } finally {
      setBusy(false);
    }
  };

  if (busy) {
    return (
      <ModalShell title="Creating Network" onRequestClose={() => {}} closable={false} testId="create-network-modal">
        <div className="flex flex-col items-center gap-3 py-6">
          <Loader2 className="h-8 w-8 animate-spin text-primary" aria-hidden />
          <p className="text-sm">Creating network "{form.name.trim()}"...</p>
        </div>
      </ModalShell>
    );
  }

  return (
    <ModalShell
      title="Create New Network"
      onRequestClose={close}
      testId="create-network-modal"
      footer={
        <>
          <Button variant="outline" onClick={close}>
            Cancel
          </Button>
          <Button disabled={check.problems.length > 0} onClick={() => void submit()}>
            Create Network
          </Button>
        </>
      }
    >
      <form
        className="space-y-4"
        onSubmit={(event) => {
          event.preventDefault();
          void submit();
        }}
      >
        <Field label="Network Name *" htmlFor="network-name">
          <Input id="network-name" autoFocus placeholder="Enter network name" value={form.name} onChange={(e) => update({ name: e.target.value })} />
        </Field>
        <Field label="Description" htmlFor="network-description">
          <Textarea
            id="network-description"
            placeholder="Optional description of the network"
            value={form.description}
            onChange={(e) => update({ description: e.target.value })}
          />
        </Field>
        <TimeAxisInputs
          fields={form}
          labels={{ start: 'Start Date', end: 'End Date' }}
          resolutionFirst
          preview={previewText(check.axis)}
          previewInvalid={!check.axis.ok}
          onChange={update}
        />
        <div className="space-y-1">
          <label className="flex items-center gap-2 text-sm">
            <input
              type="checkbox"
              checked={form.initializeWithDefaultCarriers}
              onChange={(e) => update({ initializeWithDefaultCarriers: e.target.checked })}
            />
            Initialize with default carriers
          </label>
          <p className="pl-6 text-xs text-muted-foreground">Recommended for most networks. You can add custom carriers later.</p>
        </div>
        {error && (
          <p role="alert" className="rounded-md border border-destructive/50 bg-destructive/10 px-3 py-2 text-sm text-destructive">
            {error}
          </p>
        )}
        {/* Enter in a field submits. */}
        <button type="submit" hidden />
      </form>
    </ModalShell>
  );
}
