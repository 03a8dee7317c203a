// The form the map opens to add, copy or rename a component at a point: its
// name and, for what hangs on buses, the bus (or the two buses of a line or
// link). Carrier and every other attribute are left to the type's defaults,
// or taken from the copied component. The full attribute form of the
// component editor takes its place once that editor is there.
import { useEffect, useState, type FormEvent } from 'react';
import { command, errorMessage, type Component } from '@/bridge';
import { Button, DialogContent, DialogFooter, DialogHeader, DialogTitle, Input, Label } from '@/components/ui';
import { ComponentService } from '@/features/network-manager';
import type { AddKind } from './MapDialogs';

export interface MapComponentFormProps {
  kind: AddKind;
  dbPath: string;
  networkId: number;
  position: { latitude: number; longitude: number } | null;
  copyData?: Record<string, unknown> | null;
  /** Editing an existing component (its name only here). */
  existing?: { id: number; name: string } | null;
  onSubmitted(): void;
  onClose(): void;
}

const TITLES: Record<AddKind, string> = {
  bus: 'Bus',
  generator: 'Generator',
  load: 'Load',
  storage_unit: 'Storage Unit',
  store: 'Store',
  line: 'Line',
  link: 'Link',
};

/** Copy data as the create call takes it: the record's own fields and the static attribute values. */
function copyFields(copyData: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(copyData)) {
    if (key === 'network_id' || key === 'component_type' || value === null || value === undefined) continue;
    if (typeof value === 'object') continue; // a timeseries, or a value in its stored form
    out[key] = value;
  }
  return out;
}

export function MapComponentForm({ kind, dbPath, networkId, position, copyData, existing, onSubmitted, onClose }: MapComponentFormProps) {
  const [name, setName] = useState(String(copyData?.name ?? existing?.name ?? ''));
  const [buses, setBuses] = useState<Component[]>([]);
  const [bus, setBus] = useState<number | ''>((copyData?.bus_id as number) ?? '');
  const [bus0, setBus0] = useState<number | ''>((copyData?.bus0_id as number) ?? '');
  const [bus1, setBus1] = useState<number | ''>((copyData?.bus1_id as number) ?? '');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const edge = kind === 'line' || kind === 'link';
  const onBus = !edge && kind !== 'bus';

  useEffect(() => {
    if (kind === 'bus' || existing) return;
    command('list_components', { request: { db_path: dbPath, network_id: networkId, component_type: 'BUS' } })
      .then(setBuses)
      .catch((e) => console.error('❌ [MapCanvas] Failed to list buses:', e));
  }, [kind, dbPath, networkId, existing]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!name.trim()) return;
    setSaving(true);
    setError(null);
    try {
      if (existing) {
        await command('update_component', { request: { db_path: dbPath, component_id: existing.id, name: name.trim() } });
      } else {
        await ComponentService.createComponent(dbPath, networkId, kind, {
          ...(copyData ? copyFields(copyData) : {}),
          name: name.trim(),
          latitude: position?.latitude ?? null,
          longitude: position?.longitude ?? null,
          bus_id: onBus && bus !== '' ? bus : null,
          bus0_id: edge && bus0 !== '' ? bus0 : null,
          bus1_id: edge && bus1 !== '' ? bus1 : null,
        });
      }
      onSubmitted();
      onClose();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  const busSelect = (label: string, value: number | '', set: (v: number | '') => void) => (
    <div className="space-y-1.5">
      <Label htmlFor={`map-form-${label}`}>{label}</Label>
      <select
        id={`map-form-${label}`}
        className="h-9 w-full rounded-md border bg-transparent px-2 text-sm"
        value={value}
        onChange={(e) => set(e.target.value === '' ? '' : Number(e.target.value))}
      >
        <option value="">(none)</option>
        {buses.map((b) => (
          <option key={b.id} value={b.id}>
            {b.name}
          </option>
        ))}
      </select>
    </div>
  );

  return (
    <>
      <div className="fixed inset-0 z-50 bg-black/80" onClick={onClose} />
      <DialogContent data-testid="map-component-form">
        <DialogHeader>
          <DialogTitle>
            {existing ? `Edit ${TITLES[kind]}` : copyData ? `Copy ${TITLES[kind]}` : `Add ${TITLES[kind]}`}
          </DialogTitle>
        </DialogHeader>
        <form id="map-component-form" onSubmit={(e) => void submit(e)} className="space-y-3">
          <div className="space-y-1.5">
            <Label htmlFor="map-form-name">Name</Label>
            <Input id="map-form-name" autoFocus value={name} onChange={(e) => setName(e.target.value)} />
          </div>
          {position && !existing && (
            <p className="text-xs text-muted-foreground">
              At latitude {position.latitude.toFixed(4)}, longitude {position.longitude.toFixed(4)}
            </p>
          )}
          {onBus && !existing && busSelect('Bus', bus, setBus)}
          {edge && !existing && (
            <>
              {busSelect('Bus 0', bus0, setBus0)}
              {busSelect('Bus 1', bus1, setBus1)}
            </>
          )}
          {error && <p className="text-sm text-destructive">{error}</p>}
        </form>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button type="submit" form="map-component-form" disabled={saving || !name.trim()}>
            {existing ? 'Save' : 'Create'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </>
  );
}
