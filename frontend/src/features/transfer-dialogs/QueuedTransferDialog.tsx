// The dialog of a transfer that runs as a backend job: PyPSA NetCDF and CSV
// imports into a new database, and exports of an open network to a NetCDF
// file or a CSV folder. It queues the job and says so; the job list follows
// the job to its end (and its completion events reload the files and
// networks it touched). It never says a transfer has finished.
import { useEffect, useState } from 'react';
import { errorMessage, type JobSubmitResponse } from '@/bridge';
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, Input, Label, Textarea } from '@/components/ui';
import type { AvailableNetwork } from '@/events';
import { currentFolder } from '@/lib/file-dialogs';
import { PathField } from './PathField';
import { choosePath, usePathPicker } from './PathPicker';
import { StatusNote } from './StatusNote';
import { useCloseAfter } from './useCloseAfter';
import { resolveTypedPath, typedPathProblem } from './paths';
import {
  defaultExportTarget,
  defaultImportTarget,
  nameFromSource,
  TRANSFER_KINDS,
  type TransferFields,
  type TransferKind,
} from './transferKinds';

/** How long the queued notice shows before the dialog closes itself. */
export const CLOSE_DELAY_MS = 2000;

export const IMPORT_QUEUED_TEXT =
  'Import job queued successfully! The import will run in the background. Check the logs for progress.';

export function exportQueuedText(target: string): string {
  return `Export job queued: the network will be written to ${target}. Follow its progress in the job list.`;
}

type Status = { kind: 'idle' } | { kind: 'busy' } | { kind: 'queued'; text: string } | { kind: 'failed'; text: string };

const EMPTY: TransferFields = { source: '', network: null, name: '', description: '', target: '' };

export interface QueuedTransferDialogProps {
  kind: TransferKind;
  isOpen: boolean;
  onClose(): void;
  /** Imports: the file browser's folder when the dialog was asked for. */
  currentPath?: string;
  /** Exports: the networks open now (the network manager's, as the Excel dialogs get them). */
  openNetworks?: AvailableNetwork[];
  /** Called once the job is queued, with the job and the target (the owner shows the job list). */
  onQueued?(job: JobSubmitResponse, target: string): void;
}

export function QueuedTransferDialog({ kind, isOpen, onClose, currentPath = '', openNetworks = [], onQueued }: QueuedTransferDialogProps) {
  const info = TRANSFER_KINDS[kind];
  const pick = usePathPicker();
  const [fields, setFields] = useState<TransferFields>(EMPTY);
  const [status, setStatus] = useState<Status>({ kind: 'idle' });
  const networks = openNetworks;

  // Every opening starts afresh.
  useEffect(() => {
    if (!isOpen) return;
    setFields(EMPTY);
    setStatus({ kind: 'idle' });
  }, [isOpen]);

  useCloseAfter(status.kind === 'queued', CLOSE_DELAY_MS, onClose);

  const busy = status.kind === 'busy';
  const complete = status.kind === 'queued';

  const change = (next: Partial<TransferFields>) =>
    setFields((f) => {
      const merged = { ...f, ...next };
      // The target follows the name only while the target is empty.
      if (info.direction === 'import' && merged.name.trim() !== '' && merged.target === '') {
        merged.target = defaultImportTarget(merged.name, currentPath, merged.source);
      }
      return merged;
    });

  const chooseSource = async () => {
    if (!info.sourceDialog) return;
    const path = await choosePath(pick, info.sourceDialog, kind === 'csv-import' ? 'Error selecting directory:' : 'Error selecting file:');
    if (path) change({ source: path, ...(fields.name === '' ? { name: nameFromSource(kind, path) } : {}) });
  };

  const chooseTarget = async () => {
    const failureLine = info.targetIsFolder ? 'Error selecting output directory:' : 'Error selecting output path:';
    const path = await choosePath(pick, info.targetDialog(fields), failureLine);
    if (path) change({ target: path });
  };

  const chooseNetwork = (key: string) => {
    const network = networks.find((n) => `${n.dbPath}:${n.id}` === key) ?? null;
    setFields((f) => ({
      ...f,
      network,
      target: f.target === '' && network ? defaultExportTarget(kind, network) : f.target,
    }));
  };

  const given = info.direction === 'import' ? fields.source !== '' && fields.name.trim() !== '' : fields.network !== null;
  const canSubmit = given && fields.target.trim() !== '' && !busy && !complete;
  const prefix = info.direction === 'import' ? 'Import failed: ' : 'Export failed: ';

  const submit = async () => {
    // A relative name goes in the folder the file browser shows.
    const target = resolveTypedPath(fields.target, currentPath || (await currentFolder()));
    const problem = typedPathProblem(target, info.targetIsFolder ? 'folder' : 'file');
    if (problem) {
      setStatus({ kind: 'failed', text: `${info.targetLabel}: ${problem}` });
      return;
    }
    setStatus({ kind: 'busy' });
    console.log(info.startLine, fields);
    try {
      const job = await info.queue({ ...fields, target });
      setFields((f) => ({ ...f, target }));
      setStatus({ kind: 'queued', text: info.direction === 'import' ? IMPORT_QUEUED_TEXT : exportQueuedText(target) });
      onQueued?.(job, target);
    } catch (error) {
      const text = errorMessage(error);
      setStatus({ kind: 'failed', text: prefix + (text || 'Unknown error occurred') });
    }
  };

  const close = () => {
    if (!busy) onClose();
  };

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && close()}>
      <DialogContent className="max-w-[600px]" data-testid={`${kind}-dialog`} aria-label={info.title}>
        <DialogHeader>
          <DialogTitle>{info.title}</DialogTitle>
          <p className="text-sm text-muted-foreground">{info.line}</p>
        </DialogHeader>

        <div className="space-y-4">
          {info.direction === 'import' ? (
            <PathField
              id={`${kind}-source`}
              label={info.sourceLabel}
              value={fields.source}
              placeholder={info.sourcePlaceholder}
              disabled={busy || complete}
              onBrowse={() => void chooseSource()}
              hint={info.sourceHint}
            />
          ) : (
            <div className="space-y-1.5">
              <Label htmlFor={`${kind}-network`}>Select Network</Label>
              {networks.length === 0 ? (
                <p className="text-sm text-muted-foreground">No networks available. Please load a database file first.</p>
              ) : (
                <select
                  id={`${kind}-network`}
                  className="flex h-9 w-full rounded-md border border-input bg-background px-3 py-1 text-sm shadow-sm"
                  value={fields.network ? `${fields.network.dbPath}:${fields.network.id}` : ''}
                  disabled={busy || complete}
                  onChange={(e) => chooseNetwork(e.target.value)}
                >
                  <option value="" disabled>
                    Choose a network to export...
                  </option>
                  {networks.map((n) => (
                    <option key={`${n.dbPath}:${n.id}`} value={`${n.dbPath}:${n.id}`}>
                      {n.name} ({n.dbName})
                    </option>
                  ))}
                </select>
              )}
            </div>
          )}

          {info.direction === 'import' && (
            <>
              <div className="space-y-1.5">
                <Label htmlFor={`${kind}-name`}>Network Name</Label>
                <Input
                  id={`${kind}-name`}
                  placeholder="Enter network name..."
                  value={fields.name}
                  disabled={busy || complete}
                  onChange={(e) => change({ name: e.target.value })}
                />
              </div>
              <div className="space-y-1.5">
                <Label htmlFor={`${kind}-description`}>Description (Optional)</Label>
                <Textarea
                  id={`${kind}-description`}
                  rows={3}
                  placeholder="Enter network description..."
                  value={fields.description}
                  disabled={busy || complete}
                  onChange={(e) => change({ description: e.target.value })}
                />
              </div>
            </>
          )}

          <div className="space-y-1.5">
            <Label htmlFor={`${kind}-target`}>{info.targetLabel}</Label>
            <div className="flex gap-2">
              <Input
                id={`${kind}-target`}
                placeholder={info.targetPlaceholder}
                value={fields.target}
                disabled={busy || complete}
                onChange={(e) => change({ target: e.target.value })}
              />
              <Button variant="outline" disabled={busy || complete} onClick={() => void chooseTarget()}>
                {info.targetIsFolder ? 'Browse' : 'Save As...'}
              </Button>
            </div>
            {info.targetHint && <p className="text-xs text-muted-foreground">{info.targetHint}</p>}
          </div>

          {status.kind === 'busy' && <StatusNote tone="busy">{info.busyText}</StatusNote>}
          {status.kind === 'queued' && (
            <StatusNote tone="done" testId="transfer-queued">
              {status.text}
            </StatusNote>
          )}
          {status.kind === 'failed' && <StatusNote tone="failed">{status.text}</StatusNote>}
        </div>

        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={close}>
            {complete ? 'Close' : 'Cancel'}
          </Button>
          <Button disabled={!canSubmit} onClick={() => void submit()}>
            {info.direction === 'import' ? (busy ? 'Importing...' : 'Import Network') : busy ? 'Exporting...' : 'Export Network'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
