// The Excel workbook dialogs. Both call the backend directly and wait for
// its answer: the import into the current network, another open network or
// a new network database, and the export of the current network.
import { useEffect, useRef, useState } from 'react';
import { command, errorMessage, type Id } from '@/bridge';
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, Input, Label, Textarea } from '@/components/ui';
import { PathField } from './PathField';
import { choosePath, usePathPicker } from './PathPicker';
import { useCloseAfter } from './useCloseAfter';
import { databaseFileName } from './paths';

export const EXCEL_CLOSE_DELAY_MS = 2000;

const EXCEL_FILTERS = [
  { name: 'Excel Files', extensions: ['xlsx', 'xls'] },
  { name: 'All Files', extensions: ['*'] },
];

type Status = { kind: 'idle' } | { kind: 'busy' } | { kind: 'done'; lines: string[] } | { kind: 'failed'; text: string };

function StatusBox({ status }: { status: Status }) {
  if (status.kind === 'done') {
    return (
      <div role="status" data-testid="excel-done" className="rounded-md border border-green-600/40 bg-green-600/10 px-3 py-2 text-sm">
        {status.lines.map((line) => (
          <p key={line}>{line}</p>
        ))}
      </div>
    );
  }
  if (status.kind === 'failed') {
    return (
      <p role="alert" className="rounded-md border border-destructive/50 bg-destructive/10 px-3 py-2 text-sm text-destructive">
        {status.text}
      </p>
    );
  }
  return null;
}

/** A network the Excel import may update, as the network manager holds it. */
export interface ExcelTargetNetwork {
  key: string;
  id: Id;
  name: string;
  dbPath: string;
  dbName: string;
  created_at: string;
}

export interface ExcelImportDialogProps {
  isOpen: boolean;
  onClose(): void;
  /** The current network's id (0 without one): with one the dialog starts in the update mode. */
  networkId: Id;
  networks: ExcelTargetNetwork[];
  /** Called after an import with the network's id (when answered) and its database. */
  onComplete?(networkId: Id | null, dbPath: string): void;
}

function createdDate(text: string): string {
  const at = new Date(text.includes('T') || text.endsWith('Z') ? text : `${text.replace(' ', 'T')}Z`);
  return Number.isNaN(at.getTime()) ? text : at.toLocaleDateString();
}

export function ExcelImportDialog({ isOpen, onClose, networkId, networks, onComplete }: ExcelImportDialogProps) {
  const pick = usePathPicker();
  // The mode starts from whether there was a network, then keeps the user's last choice.
  const [mode, setMode] = useState<'update' | 'create'>(() => (networkId ? 'update' : 'create'));
  const [excelPath, setExcelPath] = useState('');
  const [selected, setSelected] = useState('');
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [status, setStatus] = useState<Status>({ kind: 'idle' });
  const wasOpen = useRef(false);

  useEffect(() => {
    if (isOpen && !wasOpen.current) {
      setExcelPath('');
      setName('');
      setDescription('');
      setStatus({ kind: 'idle' });
      setSelected(mode === 'update' ? (networks[0]?.key ?? '') : '');
    }
    wasOpen.current = isOpen;
  }, [isOpen, mode, networks]);

  useCloseAfter(status.kind === 'done', EXCEL_CLOSE_DELAY_MS, onClose);

  const busy = status.kind === 'busy';
  const chosen = networks.find((n) => n.key === selected) ?? null;
  const canImport = excelPath !== '' && !busy && status.kind !== 'done' && (mode === 'update' ? chosen !== null : name.trim() !== '');

  const switchMode = (next: 'update' | 'create') => {
    setMode(next);
    setSelected(next === 'update' ? (networks[0]?.key ?? '') : '');
  };

  const browse = async () => {
    const path = await choosePath(pick, { kind: 'open', title: 'Select Excel File', filters: EXCEL_FILTERS }, 'Failed to select Excel file:');
    if (path) setExcelPath(path);
  };

  const runImport = async () => {
    setStatus({ kind: 'busy' });
    try {
      let args: Parameters<typeof command<'import_model_from_excel'>>[1];
      if (mode === 'create') {
        if (name.trim() === '') throw 'Network name is required when creating a new network';
        const path = await pick({
          kind: 'save',
          title: 'Save Network Database',
          defaultPath: databaseFileName(name.trim()),
          filters: [{ name: 'Database Files', extensions: ['db'] }],
        });
        if (!path) throw 'Database path is required for new network creation';
        const created = await command('create_network_database', {
          filePath: path,
          networkConfig: {
            name: name.trim(),
            description: description.trim(),
            timeResolutionMinutes: 60,
            startDateTime: '2024-01-01 00:00:00',
            endDateTime: '2024-12-31 23:59:59',
            initializeWithDefaultCarriers: true,
          },
        });
        args = { dbPath: created, excelPath, networkName: name.trim(), networkDescription: description.trim(), scenarioId: null };
      } else {
        if (!chosen) throw 'Please select a network to update';
        args = { dbPath: chosen.dbPath, excelPath, networkId: chosen.id, scenarioId: null };
      }
      const answer = await command('import_model_from_excel', args);
      console.log('✅ Excel import completed:', answer);
      const id = typeof answer?.network_id === 'number' ? answer.network_id : null;
      const lines = ['Import completed successfully!'];
      if (id !== null) lines.push(`${mode === 'create' ? 'Created' : 'Updated'} network ID: ${id}`);
      setStatus({ kind: 'done', lines });
      onComplete?.(id, args.dbPath);
    } catch (error) {
      setStatus({ kind: 'failed', text: errorMessage(error) || 'Import failed' });
    }
  };

  const close = () => {
    if (busy) return;
    onClose();
  };

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && close()}>
      <DialogContent className="max-h-[90vh] max-w-[600px] overflow-y-auto" data-testid="excel-import-dialog" aria-label="Import Excel Workbook">
        <DialogHeader>
          <DialogTitle>Import Excel Workbook</DialogTitle>
        </DialogHeader>
        <div className="space-y-4">
          <PathField
            id="excel-file"
            label="Excel File"
            value={excelPath}
            placeholder="Select an Excel workbook..."
            disabled={busy}
            onBrowse={() => void browse()}
            hint="The Excel file should contain multiple sheets with component data."
          />
          <fieldset className="space-y-1.5" disabled={busy}>
            <legend className="text-sm font-medium">Import Mode</legend>
            <label className="flex items-center gap-2 text-sm">
              <input type="radio" name="excel-mode" checked={mode === 'update'} onChange={() => switchMode('update')} /> Update existing network
            </label>
            <label className="flex items-center gap-2 text-sm">
              <input type="radio" name="excel-mode" checked={mode === 'create'} onChange={() => switchMode('create')} /> Create new network
            </label>
          </fieldset>

          {mode === 'update' ? (
            <div className="space-y-1.5">
              <Label htmlFor="excel-network">Select Network to Update</Label>
              {networks.length === 0 ? (
                <div className="text-sm text-muted-foreground">
                  <p>No networks found in the tree.</p>
                  <p>Please load some networks first, or create a new network instead.</p>
                </div>
              ) : (
                <>
                  <select
                    id="excel-network"
                    className="flex h-9 w-full rounded-md border border-input bg-background px-3 py-1 text-sm shadow-sm"
                    value={selected}
                    disabled={busy}
                    onChange={(e) => setSelected(e.target.value)}
                  >
                    <option value="">Choose a network to update...</option>
                    {networks.map((n) => (
                      <option key={n.key} value={n.key}>
                        {n.name} ({n.dbName}) - Created {createdDate(n.created_at)}
                      </option>
                    ))}
                  </select>
                  {!chosen && <p className="text-xs text-destructive">Please select a network to update</p>}
                </>
              )}
              <Behaviour
                lines={[
                  '• ⚠️ Time axis must match exactly between Excel and existing network',
                  '• Existing components will be updated with new data from Excel',
                  '• New components from Excel will be added to the network',
                  '• Existing components not in Excel will remain unchanged',
                ]}
              />
            </div>
          ) : (
            <div className="space-y-3">
              <p className="text-sm font-medium">New Network Details</p>
              <div className="space-y-1.5">
                <Label htmlFor="excel-name">Network Name *</Label>
                <Input id="excel-name" placeholder="Enter network name" value={name} disabled={busy} onChange={(e) => setName(e.target.value)} />
              </div>
              <div className="space-y-1.5">
                <Label htmlFor="excel-description">Description</Label>
                <Textarea
                  id="excel-description"
                  placeholder="Optional description"
                  value={description}
                  disabled={busy}
                  onChange={(e) => setDescription(e.target.value)}
                />
              </div>
              <p className="text-xs text-muted-foreground">
                💡 When you click "Import", you'll be prompted to choose where to save the new database file.
              </p>
              <p className="text-xs text-muted-foreground">📋 All components and data from the Excel file will be imported into the new network.</p>
              <Behaviour
                lines={[
                  '• All components from the Excel file will be imported into the new network',
                  '• Time axis (start, end, interval) will be set from the Excel Overview sheet',
                ]}
              />
            </div>
          )}
          <StatusBox status={status} />
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={close}>
            {status.kind === 'done' ? 'Close' : 'Cancel'}
          </Button>
          <Button disabled={!canImport} onClick={() => void runImport()}>
            {busy ? 'Importing...' : 'Import'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}

function Behaviour({ lines }: { lines: string[] }) {
  return (
    <div className="rounded-md border bg-muted/40 px-3 py-2 text-xs">
      <p className="mb-1 font-medium">Import Behavior</p>
      {lines.map((line) => (
        <p key={line}>{line}</p>
      ))}
    </div>
  );
}

export interface ExcelExportDialogProps {
  isOpen: boolean;
  onClose(): void;
  dbPath: string;
  networkId: Id;
  networkName: string;
  onComplete?(): void;
}

/** The workbook name offered: the network's name, "_export_", today's UTC date and ".xlsx". */
export function excelExportName(networkName: string, now: Date = new Date()): string {
  return `${networkName}_export_${now.toISOString().slice(0, 10)}.xlsx`;
}

export function ExcelExportDialog({ isOpen, onClose, dbPath, networkId, networkName, onComplete }: ExcelExportDialogProps) {
  const pick = usePathPicker();
  const [outputPath, setOutputPath] = useState('');
  const [status, setStatus] = useState<Status>({ kind: 'idle' });

  useEffect(() => {
    if (isOpen) {
      setOutputPath('');
      setStatus({ kind: 'idle' });
    }
  }, [isOpen]);

  useCloseAfter(status.kind === 'done', EXCEL_CLOSE_DELAY_MS, onClose);

  const busy = status.kind === 'busy';
  const noNetwork = dbPath === '' || !networkId;

  const browse = async () => {
    const path = await choosePath(
      pick,
      {
        kind: 'save',
        title: 'Export to Excel Workbook',
        defaultPath: excelExportName(networkName),
        filters: [
          { name: 'Excel Files', extensions: ['xlsx'] },
          { name: 'All Files', extensions: ['*'] },
        ],
      },
      'Failed to select output path:',
    );
    if (path) setOutputPath(path);
  };

  const runExport = async () => {
    setStatus({ kind: 'busy' });
    try {
      await command('export_model_to_excel', { dbPath, networkId, outputPath, scenarioId: null });
      setStatus({ kind: 'done', lines: ['Export completed successfully!'] });
      onComplete?.();
    } catch (error) {
      setStatus({ kind: 'failed', text: errorMessage(error) || 'Export failed' });
    }
  };

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && !busy && onClose()}>
      <DialogContent className="max-w-[600px]" data-testid="excel-export-dialog" aria-label="Export to Excel Workbook">
        <DialogHeader>
          <DialogTitle>Export to Excel Workbook</DialogTitle>
          <p className="text-sm text-muted-foreground">Export the complete energy system model to an Excel workbook with multiple sheets.</p>
        </DialogHeader>
        <div className="space-y-4">
          {noNetwork && <p className="text-sm text-muted-foreground">No network is open. Open a network to export it.</p>}
          {!noNetwork && (
            <p className="text-sm">
              Network: <span className="font-medium">{networkName}</span>
            </p>
          )}
          <PathField
            id="excel-output"
            label="Output File"
            value={outputPath}
            placeholder="Select output location..."
            disabled={busy || noNetwork}
            onBrowse={() => void browse()}
            hint="The Excel file will contain multiple sheets: Overview, Generators, Loads, Lines, etc."
          />
          <StatusBox status={status} />
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            {status.kind === 'done' ? 'Close' : 'Cancel'}
          </Button>
          <Button disabled={outputPath === '' || busy || noNetwork || status.kind === 'done'} onClick={() => void runExport()}>
            {busy ? 'Exporting...' : 'Export'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
