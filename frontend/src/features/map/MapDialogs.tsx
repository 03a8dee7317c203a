// The small dialogs and cards of the map view: the MapTiler key prompt, the
// deletion confirmation, and the context menu.
import {
  Battery,
  ChartColumn,
  CloudSun,
  Copy,
  Database,
  House,
  Layers,
  Link,
  MapPin,
  Minus,
  Move,
  Search,
  SquarePen,
  Trash2,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useRef, useState, type FormEvent } from 'react';
import type { PhysicalKey } from '@/bridge';
import { Button, Input, cn } from '@/components/ui';
import type { MapAsset } from './MapLayerManager';

// ---------------------------------------------------------------------------

export function MapTilerKeyDialog({ onSave, onClose }: { onSave(key: string): Promise<void>; onClose?(): void }) {
  const [text, setText] = useState('');
  const [saving, setSaving] = useState(false);
  const [failed, setFailed] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const key = text.trim();
    if (!key) return;
    setSaving(true);
    setFailed(false);
    try {
      await onSave(key);
    } catch {
      setFailed(true);
    } finally {
      setSaving(false);
    }
  };
  return (
    <div data-testid="maptiler-key-dialog" className="flex flex-col items-center gap-2 p-6 text-center">
      <Layers className="h-12 w-12 text-muted-foreground" />
      <h3 className="text-lg font-semibold">MapTiler API Key Required</h3>
      <p className="text-sm text-muted-foreground">The app&apos;s default MapTiler API key is not available.</p>
      <p className="text-sm text-muted-foreground">Please provide your own API key to display maps.</p>
      <p className="text-sm text-muted-foreground">
        You can get a free key at{' '}
        <a className="text-primary underline" href="https://cloud.maptiler.com/account/keys/" target="_blank" rel="noreferrer">
          cloud.maptiler.com
        </a>
      </p>
      <form onSubmit={(e) => void submit(e)} className="mt-2 flex w-full max-w-[400px] flex-col gap-2">
        <Input
          type="password"
          autoComplete="off"
          placeholder="Enter your MapTiler API key"
          value={text}
          disabled={saving}
          onChange={(e) => setText(e.target.value)}
        />
        {failed && <p className="text-sm text-destructive">Failed to save API key. Please try again.</p>}
        <div className="flex justify-center gap-2">
          {onClose && (
            <Button type="button" variant="outline" onClick={onClose}>
              Cancel
            </Button>
          )}
          <Button type="submit" disabled={saving || text.trim() === ''}>
            {saving ? 'Saving...' : 'Save API Key'}
          </Button>
        </div>
      </form>
    </div>
  );
}

// ---------------------------------------------------------------------------

/** The network's own kinds, which the map adds. */
export type AddKind = PhysicalKey;

export interface ContextMenuProps {
  position: { x: number; y: number };
  asset: MapAsset | null;
  isMaster: boolean;
  onClose(): void;
  onAdd(kind: AddKind): void;
  onPlot(asset: MapAsset): void;
  onEdit(asset: MapAsset): void;
  onMove(asset: MapAsset): void;
  onCopy(asset: MapAsset): void;
  onDelete(asset: MapAsset): void;
  /** The climate data at the right-clicked point. */
  onClimate(): void;
}

interface Entry {
  label: string;
  icon: LucideIcon;
  action?: () => void;
  greyed?: string;
}

const RULE = 'rule';

export function MapContextMenu(props: ContextMenuProps) {
  const ref = useRef<HTMLDivElement>(null);
  const { onClose } = props;
  useEffect(() => {
    const close = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) onClose();
    };
    window.addEventListener('mousedown', close, true);
    return () => window.removeEventListener('mousedown', close, true);
  }, [onClose]);
  const { asset, isMaster } = props;
  const run = (f: () => void) => () => {
    onClose();
    f();
  };
  const entries: Array<Entry | typeof RULE> = [];
  if (asset) {
    const quoted = ` "${asset.name}"`;
    const masterOnly = (verb: string, label: string, tooltip: string, action: () => void): Entry =>
      isMaster ? { label: verb + quoted, icon: ICONS[verb], action: run(action) } : { label, icon: ICONS[verb], greyed: tooltip };
    entries.push({ label: `Plot${quoted}`, icon: ChartColumn, action: run(() => props.onPlot(asset)) }, RULE);
    entries.push({ label: `Edit${quoted}`, icon: SquarePen, action: run(() => props.onEdit(asset)) });
    entries.push(masterOnly('Move', `Move${quoted} (Master scenario only)`, 'Components can only be moved in the master scenario', () => props.onMove(asset)));
    entries.push(masterOnly('Copy', `Copy${quoted} (Master scenario only)`, 'Components can only be copied in the master scenario', () => props.onCopy(asset)));
    entries.push(RULE);
    entries.push(
      masterOnly(
        'Delete',
        `Delete ${asset.component_type.toLowerCase()}${quoted} (Master scenario only)`,
        'Components can only be deleted in the master scenario',
        () => props.onDelete(asset),
      ),
    );
  } else if (isMaster) {
    const add = (label: string, icon: LucideIcon, kind: AddKind): Entry => ({ label, icon, action: run(() => props.onAdd(kind)) });
    entries.push(add('Add Bus', MapPin, 'bus'), RULE, add('Add Generator', Zap, 'generator'), add('Add Load', House, 'load'), RULE);
    entries.push(add('Add Storage Unit', Battery, 'storage_unit'), add('Add Store', Database, 'store'), RULE);
    entries.push(add('Add Line', Minus, 'line'), add('Add Link', Link, 'link'), RULE);
  } else {
    entries.push({ label: 'Add Components (Master scenario only)', icon: MapPin, greyed: 'Components can only be added in the master scenario' }, RULE);
  }
  if (!asset) {
    entries.push({ label: 'Find asset', icon: Search }, { label: 'Find location', icon: MapPin }, RULE);
    entries.push({ label: 'Climate Data Here', icon: CloudSun, action: run(props.onClimate) });
  }
  const left = Math.min(props.position.x, window.innerWidth - 200);
  const top = Math.min(props.position.y, window.innerHeight - 24 * entries.length - 16);
  return (
    <div
      ref={ref}
      role="menu"
      data-testid="map-context-menu"
      className="fixed z-[70] min-w-[180px] rounded-lg border bg-popover p-1 text-popover-foreground shadow-md"
      style={{ left, top }}
      onContextMenu={(e) => e.preventDefault()}
    >
      {entries.map((entry, i) =>
        entry === RULE ? (
          <div key={i} className="my-1 h-px bg-border" />
        ) : (
          <button
            key={i}
            type="button"
            role="menuitem"
            title={entry.greyed}
            disabled={!!entry.greyed}
            onClick={entry.action}
            className={cn(
              'flex w-full items-center gap-2 rounded-sm px-2 py-1.5 text-left text-sm hover:bg-accent',
              entry.greyed && 'cursor-not-allowed opacity-50 hover:bg-transparent',
            )}
          >
            <entry.icon className="h-4 w-4" />
            {entry.label}
          </button>
        ),
      )}
    </div>
  );
}

const ICONS: Record<string, LucideIcon> = { Move, Copy, Delete: Trash2 };
