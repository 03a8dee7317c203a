// The carrier grid's colour cell (a swatch that opens a colour picker and
// saves the chosen colour at once) and the dialog that adds a carrier.
import { AlertTriangle, Loader2, Zap } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { SketchPicker } from 'react-color';
import { command, errorMessage } from '@/bridge';
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, Input, Label } from '@/components/ui';

/** The picker's height, to open it above the swatch when there is no room below. */
const PICKER_HEIGHT = 310;
const PRESETS = ['#ef4444', '#f97316', '#eab308', '#22c55e', '#14b8a6', '#3b82f6', '#6366f1', '#a855f7', '#ec4899', '#64748b', '#000000', '#ffffff'];

export function CarrierColorCell({
  value,
  onSave,
}: {
  value: string | null | undefined;
  /** Resolves when stored. */
  onSave(color: string): Promise<void>;
}) {
  const initial = value || '#ffffff';
  // Where the picker opens: fixed under the swatch, above the grid (a table cell clips what overflows it).
  const [open, setOpen] = useState<{ left: number; top: number } | null>(null);
  const pickerRef = useRef<HTMLDivElement>(null);
  const [picking, setPicking] = useState(initial);
  const [saved, setSaved] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const boxRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    setPicking(initial);
    setSaved(initial);
  }, [initial]);

  useEffect(() => {
    if (!open) return;
    const onPress = (e: PointerEvent) => {
      const target = e.target as Node;
      if (!boxRef.current?.contains(target) && !pickerRef.current?.contains(target)) setOpen(null);
    };
    document.addEventListener('pointerdown', onPress);
    return () => document.removeEventListener('pointerdown', onPress);
  }, [open]);

  const choose = async (color: string) => {
    setPicking(color);
    try {
      await onSave(color);
      setSaved(color);
      setError(null);
      setOpen(null);
    } catch (e) {
      console.error('Failed to update color:', e);
      setPicking(saved);
      setError(errorMessage(e));
    }
  };

  return (
    <div ref={boxRef} className="relative flex items-center gap-2">
      <button
        type="button"
        data-testid="carrier-color-swatch"
        title={saved}
        aria-label={`Colour ${saved}`}
        onClick={(e) => {
          const rect = e.currentTarget.getBoundingClientRect();
          const below = rect.bottom + 4 + PICKER_HEIGHT <= window.innerHeight;
          setOpen((v) => (v ? null : { left: rect.left, top: below ? rect.bottom + 4 : Math.max(4, rect.top - 4 - PICKER_HEIGHT) }));
        }}
        className="h-8 w-8 rounded border shadow-sm transition-transform hover:scale-110"
        style={{ backgroundColor: saved }}
      />
      {error && (
        <span role="alert" data-testid="cell-error" className="text-[11px] text-destructive" title={error}>
          {error}
        </span>
      )}
      {open &&
        createPortal(
          <div ref={pickerRef} data-testid="carrier-color-picker" className="fixed z-50" style={{ left: open.left, top: open.top }}>
            <SketchPicker color={picking} presetColors={PRESETS} disableAlpha onChangeComplete={(c) => void choose(c.hex)} />
          </div>,
          document.body,
        )}
    </div>
  );
}

interface CarrierForm {
  name: string;
  nice_name: string;
  color: string;
  co2_emissions: string;
  max_growth: string;
  max_relative_growth: string;
}

const DEFAULT_FORM: CarrierForm = { name: '', nice_name: '', color: '#3b82f6', co2_emissions: '0', max_growth: '', max_relative_growth: '0' };

const numberOrNull = (text: string) => {
  if (text.trim() === '') return null;
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : null;
};

export function CarrierDialog({
  isOpen,
  onClose,
  onSubmit,
  networkId,
  dbPath,
}: {
  isOpen: boolean;
  onClose(): void;
  onSubmit(): void;
  networkId: number;
  dbPath: string;
}) {
  const [form, setForm] = useState<CarrierForm>(DEFAULT_FORM);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (isOpen) {
      setForm(DEFAULT_FORM);
      setError(null);
    }
  }, [isOpen]);

  const set = (key: keyof CarrierForm) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [key]: e.target.value }));

  const create = async () => {
    setError(null);
    setBusy(true);
    try {
      const name = form.name.trim();
      if (!name) {
        setError('Carrier name is required');
        return;
      }
      await command('create_carrier', {
        request: {
          db_path: dbPath,
          network_id: networkId,
          name,
          nice_name: form.nice_name.trim() || null,
          color: form.color || null,
          co2_emissions: numberOrNull(form.co2_emissions),
          max_growth: numberOrNull(form.max_growth),
          max_relative_growth: numberOrNull(form.max_relative_growth),
        },
      });
      onSubmit();
      onClose();
    } catch (e) {
      setError(`Failed to create carrier: ${errorMessage(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const row = (label: React.ReactNode, help: string, field: React.ReactNode) => (
    <div className="grid grid-cols-[1fr_1.3fr] items-center gap-4">
      <div>
        <div className="text-sm font-medium">{label}</div>
        <div className="text-xs text-muted-foreground">{help}</div>
      </div>
      <div>{field}</div>
    </div>
  );

  return (
    <Dialog open={isOpen} onOpenChange={(o) => !o && onClose()}>
      <DialogContent data-testid="carrier-dialog" className="max-w-[42rem]">
        <DialogHeader>
          <DialogTitle className="flex items-center gap-2">
            <Zap className="h-4 w-4" /> Add New Carrier
          </DialogTitle>
        </DialogHeader>
        <div className="max-h-[60vh] space-y-4 overflow-auto">
          {error && (
            <div role="alert" className="flex items-center gap-2 rounded border border-red-300 bg-red-50 p-2 text-sm text-red-700">
              <AlertTriangle className="h-4 w-4" /> {error}
            </div>
          )}
          {row(
            <Label htmlFor="carrier-name">
              Name <span className="text-red-500">*</span>
            </Label>,
            'Unique identifier for the carrier (e.g., "electricity", "heat", "gas")',
            <Input id="carrier-name" placeholder="Enter carrier name..." disabled={busy} value={form.name} onChange={set('name')} />,
          )}
          {row(
            <Label htmlFor="carrier-nice-name">Display Name</Label>,
            'Human-readable name for the carrier (optional)',
            <Input id="carrier-nice-name" placeholder="Enter display name..." disabled={busy} value={form.nice_name} onChange={set('nice_name')} />,
          )}
          {row(
            <Label htmlFor="carrier-color-text">Color</Label>,
            'Color for plotting and visualization',
            <div className="flex items-center gap-2">
              <span className="h-8 w-8 rounded border" style={{ backgroundColor: form.color }} />
              <input type="color" aria-label="Color picker" className="h-8 w-[60px]" disabled={busy} value={form.color} onChange={set('color')} />
              <Input id="carrier-color-text" placeholder="#3b82f6" disabled={busy} value={form.color} onChange={set('color')} />
            </div>,
          )}
          {row(
            <Label htmlFor="carrier-co2">CO₂ Emissions</Label>,
            'CO₂ emissions in tonnes per MWh (default: 0)',
            <Input id="carrier-co2" type="number" placeholder="0" min={0} step={0.1} disabled={busy} value={form.co2_emissions} onChange={set('co2_emissions')} />,
          )}
          {row(
            <Label htmlFor="carrier-max-growth">Max Growth</Label>,
            'Maximum new installed capacity per investment period (MW)',
            <Input id="carrier-max-growth" type="number" placeholder="Leave empty for unlimited" min={0} step={1} disabled={busy} value={form.max_growth} onChange={set('max_growth')} />,
          )}
          {row(
            <Label htmlFor="carrier-max-rel">Max Relative Growth</Label>,
            'Maximum capacity ratio for new installed capacity (MW)',
            <Input id="carrier-max-rel" type="number" placeholder="0" min={0} step={0.1} disabled={busy} value={form.max_relative_growth} onChange={set('max_relative_growth')} />,
          )}
        </div>
        <DialogFooter>
          <Button variant="outline" onClick={onClose}>
            Cancel
          </Button>
          <Button disabled={busy || form.name.trim() === ''} onClick={() => void create()}>
            {busy && <Loader2 className="animate-spin" />}
            {busy ? 'Creating...' : 'Create Carrier'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
