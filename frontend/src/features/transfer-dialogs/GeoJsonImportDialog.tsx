// Storing a GeoJSON file as a map layer of a network: the file, the layer's
// name (the file's name less ".geojson" or ".json" until one is typed) and
// an optional description. The network tree opens it for one network and
// reads that network's layers again once the layer is stored.
import { useEffect, useState } from 'react';
import { command, errorMessage } from '@/bridge';
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, Input, Label, Textarea } from '@/components/ui';
import { choosePath } from '@/lib/file-dialogs';
import { baseName } from './paths';
import { PathField } from './PathField';
import { CLOSE_DELAY_MS } from './QueuedTransferDialog';
import { StatusNote } from './StatusNote';
import { useCloseAfter } from './useCloseAfter';

export interface GeoJsonTarget {
  dbPath: string;
  networkId: number;
}

export interface GeoJsonImportDialogProps {
  isOpen: boolean;
  onClose(): void;
  /** The network the layer is stored with; none, and nothing can be imported. */
  target: GeoJsonTarget | null;
  /** Called with the layer's name once it is stored. */
  onImported?(layerName: string): void;
}

/** "Regions.GeoJSON" → "Regions": the base name less a final ".geojson" or ".json", in any case. */
export function layerNameOf(path: string): string {
  return baseName(path).replace(/\.(geo)?json$/i, '');
}

type Status = { kind: 'idle' } | { kind: 'busy' } | { kind: 'done' } | { kind: 'failed'; text: string };

export function GeoJsonImportDialog({ isOpen, onClose, target, onImported }: GeoJsonImportDialogProps) {
  const [file, setFile] = useState('');
  const [name, setName] = useState('');
  const [description, setDescription] = useState('');
  const [status, setStatus] = useState<Status>({ kind: 'idle' });

  // Every opening starts afresh.
  useEffect(() => {
    if (!isOpen) return;
    setFile('');
    setName('');
    setDescription('');
    setStatus({ kind: 'idle' });
  }, [isOpen]);

  useCloseAfter(status.kind === 'done', CLOSE_DELAY_MS, onClose);

  const busy = status.kind === 'busy';
  const done = status.kind === 'done';

  const browse = async () => {
    try {
      const path = await choosePath({
        kind: 'open',
        title: 'Select GeoJSON File',
        filters: [{ name: 'GeoJSON Files', extensions: ['geojson', 'json'] }],
      });
      if (!path) return;
      setFile(path);
      setName((current) => (current === '' ? layerNameOf(path) : current));
    } catch (error) {
      console.error('Error selecting file:', error);
    }
  };

  const importLayer = async () => {
    if (!target || !file || !name.trim()) return;
    setStatus({ kind: 'busy' });
    try {
      await command('import_geojson_file', {
        dbPath: target.dbPath,
        networkId: target.networkId,
        geojsonPath: file,
        name,
        ...(description ? { description } : {}),
      });
      setStatus({ kind: 'done' });
      onImported?.(name);
    } catch (error) {
      setStatus({ kind: 'failed', text: `Import failed: ${errorMessage(error)}` });
    }
  };

  const close = () => {
    if (!busy) onClose();
  };

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && close()}>
      <DialogContent className="max-w-[500px]" data-testid="geojson-import-dialog" aria-label="Import GeoJSON File">
        <DialogHeader>
          <DialogTitle>Import GeoJSON File</DialogTitle>
          <p className="text-sm text-muted-foreground">Import a GeoJSON file as a map layer for visualization.</p>
        </DialogHeader>

        <div className="space-y-4">
          <PathField
            id="geojson-file"
            label="GeoJSON File"
            value={file}
            placeholder="Select a .geojson or .json file..."
            disabled={busy || done}
            onBrowse={() => void browse()}
          />
          <div className="space-y-1.5">
            <Label htmlFor="geojson-name">Layer Name</Label>
            <Input id="geojson-name" placeholder="Enter layer name..." value={name} disabled={busy || done} onChange={(e) => setName(e.target.value)} />
          </div>
          <div className="space-y-1.5">
            <Label htmlFor="geojson-description">Description (Optional)</Label>
            <Textarea
              id="geojson-description"
              rows={3}
              placeholder="Enter layer description..."
              value={description}
              disabled={busy || done}
              onChange={(e) => setDescription(e.target.value)}
            />
          </div>

          {!target && <StatusNote tone="failed">Please select a network before importing GeoJSON files.</StatusNote>}
          {busy && <StatusNote tone="busy">Importing GeoJSON file...</StatusNote>}
          {done && <StatusNote tone="done">GeoJSON layer imported successfully!</StatusNote>}
          {status.kind === 'failed' && <StatusNote tone="failed">{status.text}</StatusNote>}
        </div>

        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={close}>
            {done ? 'Close' : 'Cancel'}
          </Button>
          <Button disabled={!target || !file || !name.trim() || busy || done} onClick={() => void importLayer()}>
            {busy ? 'Importing...' : 'Import Layer'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
