// The "Map Symbology" dialog: the current network's settings edited kind by
// kind, the presets, and "Restore to Defaults". The working copy is applied
// only by "Save Changes" or a preset; cancelling returns to the given settings.
import {
  Battery,
  ChartPie,
  Circle,
  Database,
  House,
  MapPin,
  Minus,
  Palette,
  Square,
  Triangle,
  TriangleAlert,
  X,
  Zap,
  type LucideIcon,
} from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { ChromePicker } from 'react-color';
import {
  Button,
  DialogContent,
  DialogFooter,
  DialogHeader,
  DialogTitle,
  Input,
  Label,
  Select,
  SelectContent,
  SelectItem,
  SelectTrigger,
  Switch,
  Tabs,
  TabsContent,
  TabsList,
  TabsTrigger,
  cn,
} from '@/components/ui';
import { kindPlural } from '@/bridge';
import { useCurrentScenario, useNetworkManager } from '@/features/network-manager';
import { emptyOptions, MAP_KINDS, readAttributeOptions, type AttributeOptions, type OptionKind } from './attributeOptions';
import {
  ALL_COMPONENTS_VISIBLE,
  COLOR_RAMPS,
  COMPONENT_STYLE_DEFAULTS,
  SymbologyPresets,
  cloneSettings,
  createDefaultSymbologySettings,
  findPreset,
  type KindSymbology,
  type LayerVisibility,
  type RampType,
  type SymbologySettings,
} from './settings';

export interface SymbologyModalProps {
  isOpen: boolean;
  onClose(): void;
  onSave(settings: SymbologySettings): Promise<void>;
  initialSettings: SymbologySettings;
  onVisibilityChange(partial: Partial<LayerVisibility>): void;
}

const KIND_ICONS: Record<OptionKind, LucideIcon> = {
  bus: MapPin,
  generator: Zap,
  load: House,
  storage_unit: Battery,
  store: Database,
  line: Minus,
  link: Minus,
};
const KIND_TABS = MAP_KINDS.map((id) => ({ id, label: kindPlural(id), icon: KIND_ICONS[id] }));

const LINE_TYPES = [
  { value: 'solid', label: 'Solid', dash: undefined },
  { value: 'dashed', label: 'Dashed', dash: '8,4' },
  { value: 'dotted', label: 'Dotted', dash: '2,4' },
  { value: 'dashdot', label: 'Dash-Dot', dash: '8,4,2,4' },
];

const SYMBOLS: Array<{ value: string; label: string; icon: ReactNode; busOnly?: boolean }> = [
  { value: 'circle', label: 'Circle', icon: <Circle className="h-3.5 w-3.5" /> },
  { value: 'square', label: 'Square', icon: <Square className="h-3.5 w-3.5" /> },
  { value: 'triangle', label: 'Triangle', icon: <Triangle className="h-3.5 w-3.5" /> },
  { value: 'triangle-down', label: 'Triangle Down', icon: <TriangleAlert className="h-3.5 w-3.5 rotate-180" /> },
  { value: 'square-diagonal', label: 'Square Diagonal', icon: <Square className="h-3.5 w-3.5" /> },
  { value: 'pie', label: 'Pie (Carrier)', icon: <ChartPie className="h-3.5 w-3.5" />, busOnly: true },
];

const ARROWS = [
  { value: 'bus0_to_bus1', label: 'Bus0 → Bus1', note: 'Follow network topology' },
  { value: 'average_power_flow', label: 'Average Power Flow', note: 'Direction of net energy flow' },
];

/** Step 4: one field of a kind's entry changed, with colorBy's consequences. */
export function changeKindField(entry: KindSymbology, field: keyof KindSymbology, value: unknown): KindSymbology {
  const next: KindSymbology = { ...entry, [field]: value };
  if (field === 'colorBy') {
    if (value === null) {
      delete next.colorRampType;
      delete next.colorRamp;
      delete next.colorMin;
      delete next.colorMax;
    } else if (value === 'usage') {
      Object.assign(next, { colorRampType: 'diverging', colorRamp: 'GnYlRd', colorMin: 0, colorMax: 1 });
    } else {
      Object.assign(next, { colorRampType: 'continuous', colorRamp: COLOR_RAMPS.continuous[0].name });
    }
  }
  return next;
}

/** A range field's text: empty unsets, else a decimal number. */
function parseRange(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const n = Number.parseFloat(text);
  return Number.isFinite(n) ? n : undefined;
}

function Field({ label, muted, children }: { label: string; muted?: boolean; children: ReactNode }) {
  return (
    <div className="space-y-1.5">
      <Label className={cn(muted && 'text-muted-foreground')}>{label}</Label>
      {children}
    </div>
  );
}

function Note({ children }: { children: ReactNode }) {
  return <p className="text-xs text-muted-foreground">{children}</p>;
}

function RampStrip({ colors }: { colors: string[] }) {
  return (
    <span className="inline-flex h-3 w-24 overflow-hidden rounded-sm border">
      {colors.map((c) => (
        <span key={c} className="flex-1" style={{ backgroundColor: c }} />
      ))}
    </span>
  );
}

function ColourField({ value, disabled, onChange }: { value: string; disabled: boolean; onChange(hex: string): void }) {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const close = (event: MouseEvent) => {
      if (!ref.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [open]);
  return (
    <div ref={ref} className="relative">
      <button
        type="button"
        disabled={disabled}
        onClick={() => setOpen((v) => !v)}
        className="flex h-9 w-full items-center gap-2 rounded-md border bg-transparent px-3 text-sm disabled:cursor-not-allowed disabled:opacity-50"
      >
        <span className="h-4 w-4 rounded-sm border" style={{ backgroundColor: value }} />
        {value}
      </button>
      {open && !disabled && (
        <div className="absolute z-[60] mt-1">
          <ChromePicker color={value} disableAlpha onChange={(c) => onChange(c.hex)} />
        </div>
      )}
    </div>
  );
}

interface KindPanelProps {
  kind: OptionKind;
  entry: KindSymbology;
  options: AttributeOptions;
  loading: boolean;
  onChange(field: keyof KindSymbology, value: unknown): void;
}

function KindPanel({ kind, entry, options, loading, onChange }: KindPanelProps) {
  const edge = kind === 'line' || kind === 'link';
  const defaults = COMPONENT_STYLE_DEFAULTS[kind];
  const list = options[kind];
  const colorBy = entry.colorBy ?? null;
  const byCarrier = colorBy === 'carrier';
  const rampsOff = colorBy === null || byCarrier;
  const rampType = (entry.colorRampType ?? 'continuous') as RampType;
  const loadingView = <div className="flex h-[200px] items-center justify-center text-sm text-muted-foreground">Loading...</div>;
  const optionLabel = (name: string | null | undefined) =>
    name ? (list.find((o) => o.name === name)?.display_name ?? name) : 'None';
  const numberInput = (value: number | undefined, placeholder: string, disabled: boolean, set: (v: number | undefined) => void) => (
    <Input
      type="number"
      value={value ?? ''}
      placeholder={placeholder}
      disabled={disabled}
      onChange={(e) => set(parseRange(e.target.value))}
    />
  );
  return (
    <Tabs defaultValue="symbol">
      <TabsList className="grid w-full grid-cols-3">
        <TabsTrigger value="symbol">Symbol</TabsTrigger>
        <TabsTrigger value="color">Color</TabsTrigger>
        <TabsTrigger value="size">Size</TabsTrigger>
      </TabsList>
      <TabsContent value="symbol" className="space-y-4 pt-2">
        {loading ? loadingView : edge ? (
          <>
            <Field label="Line Type">
              <Select value={entry.lineType ?? 'solid'} onValueChange={(v) => onChange('lineType', v)}>
                <SelectTrigger>{LINE_TYPES.find((t) => t.value === (entry.lineType ?? 'solid'))?.label}</SelectTrigger>
                <SelectContent>
                  {LINE_TYPES.map((t) => (
                    <SelectItem key={t.value} value={t.value}>
                      <svg width="48" height="8" className="mr-2 inline-block">
                        <line x1="2" y1="4" x2="46" y2="4" stroke="currentColor" strokeWidth="2" strokeDasharray={t.dash} />
                      </svg>
                      {t.label}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </Field>
            <div className="flex items-center justify-between">
              <Label>Show Arrows</Label>
              <Switch checked={entry.showArrows === true} onCheckedChange={(v: boolean) => onChange('showArrows', v)} aria-label="Show Arrows" />
            </div>
            {entry.showArrows === true && (
              <Field label="Arrow Direction">
                <Select value={entry.arrowDirection ?? 'bus0_to_bus1'} onValueChange={(v) => onChange('arrowDirection', v)}>
                  <SelectTrigger>{ARROWS.find((a) => a.value === (entry.arrowDirection ?? 'bus0_to_bus1'))?.label}</SelectTrigger>
                  <SelectContent>
                    {ARROWS.map((a) => (
                      <SelectItem key={a.value} value={a.value}>
                        <div>
                          <div>{a.label}</div>
                          <div className="text-xs text-muted-foreground">{a.note}</div>
                        </div>
                      </SelectItem>
                    ))}
                  </SelectContent>
                </Select>
              </Field>
            )}
          </>
        ) : (
          <Field label="Symbol Type">
            <Select value={entry.symbol ?? 'circle'} onValueChange={(v) => onChange('symbol', v)}>
              <SelectTrigger>{SYMBOLS.find((s) => s.value === (entry.symbol ?? 'circle'))?.label}</SelectTrigger>
              <SelectContent>
                {SYMBOLS.filter((s) => !s.busOnly || kind === 'bus').map((s) => (
                  <SelectItem key={s.value} value={s.value}>
                    <span className="mr-2 inline-flex">{s.icon}</span>
                    {s.label}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </Field>
        )}
      </TabsContent>
      <TabsContent value="color" className="space-y-4 pt-2">
        {loading ? loadingView : (
          <>
            <Field label="Default Color" muted={colorBy !== null}>
              <ColourField
                value={entry.defaultColor ?? defaults.defaultColor}
                disabled={colorBy !== null}
                onChange={(hex) => onChange('defaultColor', hex)}
              />
            </Field>
            <Field label="Color By">
              <Select value={colorBy ?? ''} onValueChange={(v) => onChange('colorBy', v === '' ? null : v)}>
                <SelectTrigger aria-label="Color By">{optionLabel(colorBy)}</SelectTrigger>
                <SelectContent>
                  <SelectItem value="">None</SelectItem>
                  {list.map((o) => (
                    <SelectItem key={o.name} value={o.name}>
                      <div>
                        <div>{o.display_name}</div>
                        {o.unit && <div className="text-xs text-muted-foreground">Unit: {o.unit}</div>}
                      </div>
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </Field>
            <div className={cn('space-y-4', rampsOff && 'opacity-50')}>
              <Field label="Color Ramp Type" muted={rampsOff}>
                <Select value={rampType} disabled={rampsOff} onValueChange={(v) => onChange('colorRampType', v)}>
                  <SelectTrigger>{rampType[0].toUpperCase() + rampType.slice(1)}</SelectTrigger>
                  <SelectContent>
                    <SelectItem value="continuous">Continuous</SelectItem>
                    <SelectItem value="diverging">Diverging</SelectItem>
                    <SelectItem value="discrete">Discrete</SelectItem>
                  </SelectContent>
                </Select>
              </Field>
              {byCarrier && <Note>Color ramps are not used when coloring by carrier</Note>}
              <Field label="Color Ramp" muted={rampsOff}>
                <Select value={entry.colorRamp ?? 'PuBu'} disabled={rampsOff} onValueChange={(v) => onChange('colorRamp', v)}>
                  <SelectTrigger>{entry.colorRamp ?? 'PuBu'}</SelectTrigger>
                  <SelectContent>
                    {(COLOR_RAMPS[rampType] ?? COLOR_RAMPS.continuous).map((r) => (
                      <SelectItem key={r.name} value={r.name}>
                        <span className="mr-2 inline-flex">
                          <RampStrip colors={r.colors} />
                        </span>
                        {r.name}
                      </SelectItem>
                    ))}
                  </SelectContent>
                </Select>
              </Field>
              {byCarrier && <Note>Components will use their carrier&apos;s assigned color</Note>}
              <Field label="Data Range for Colors" muted={rampsOff}>
                <div className="grid grid-cols-2 gap-2">
                  <div>
                    <Label className="text-xs">Min Value</Label>
                    {numberInput(entry.colorMin, colorBy === 'usage' ? '0' : 'Min value', rampsOff, (v) => onChange('colorMin', v))}
                  </div>
                  <div>
                    <Label className="text-xs">Max Value</Label>
                    {numberInput(entry.colorMax, colorBy === 'usage' ? '1' : 'Max value', rampsOff, (v) => onChange('colorMax', v))}
                  </div>
                </div>
              </Field>
              {byCarrier && <Note>Data ranges are not used when coloring by carrier</Note>}
              {colorBy === 'usage' && <Note>Usage is calculated as RMS power flow / nominal power (typically 0-1 range)</Note>}
            </div>
          </>
        )}
      </TabsContent>
      <TabsContent value="size" className="space-y-4 pt-2">
        {loading ? loadingView : (
          <>
            <Field label="Default Size (px)" muted={!!entry.sizeBy}>
              <Input
                type="number"
                min={1}
                max={50}
                step={1}
                value={entry.defaultSize ?? defaults.defaultSize}
                disabled={!!entry.sizeBy}
                onChange={(e) => {
                  const n = Number.parseFloat(e.target.value);
                  onChange('defaultSize', Number.isFinite(n) && n !== 0 ? n : defaults.defaultSize);
                }}
              />
            </Field>
            <Field label="Size By">
              <Select value={entry.sizeBy ?? ''} onValueChange={(v) => onChange('sizeBy', v === '' ? null : v)}>
                <SelectTrigger aria-label="Size By">{optionLabel(entry.sizeBy)}</SelectTrigger>
                <SelectContent>
                  <SelectItem value="">None</SelectItem>
                  {list
                    .filter((o) => o.name !== 'carrier')
                    .map((o) => (
                      <SelectItem key={o.name} value={o.name}>
                        <div>
                          <div>{o.display_name}</div>
                          {o.unit && <div className="text-xs text-muted-foreground">Unit: {o.unit}</div>}
                        </div>
                      </SelectItem>
                    ))}
                </SelectContent>
              </Select>
            </Field>
            <Field label="Data Range for Sizes" muted={!entry.sizeBy}>
              <div className="grid grid-cols-2 gap-2">
                <div>
                  <Label className="text-xs">Min Value</Label>
                  {numberInput(entry.sizeMin, 'Min value', !entry.sizeBy, (v) => onChange('sizeMin', v))}
                </div>
                <div>
                  <Label className="text-xs">Max Value</Label>
                  {numberInput(entry.sizeMax, 'Max value', !entry.sizeBy, (v) => onChange('sizeMax', v))}
                </div>
              </div>
            </Field>
            <Field label="Visual Size Range" muted={!entry.sizeBy}>
              <div className="grid grid-cols-2 gap-2">
                <div>
                  <Label className="text-xs">Min Size (px)</Label>
                  <Input
                    type="number"
                    min={0.5}
                    max={20}
                    step={0.5}
                    value={entry.minWidth ?? 2}
                    disabled={!entry.sizeBy}
                    onChange={(e) => {
                      const n = Number.parseFloat(e.target.value);
                      onChange('minWidth', Number.isFinite(n) && n !== 0 ? n : 2);
                    }}
                  />
                </div>
                <div>
                  <Label className="text-xs">Max Size (px)</Label>
                  <Input
                    type="number"
                    min={2}
                    max={50}
                    step={1}
                    value={entry.maxWidth ?? 20}
                    disabled={!entry.sizeBy}
                    onChange={(e) => {
                      const n = Number.parseFloat(e.target.value);
                      onChange('maxWidth', Number.isFinite(n) && n !== 0 ? n : 20);
                    }}
                  />
                </div>
              </div>
            </Field>
          </>
        )}
      </TabsContent>
    </Tabs>
  );
}

export function SymbologyModal({ isOpen, onClose, onSave, initialSettings, onVisibilityChange }: SymbologyModalProps) {
  const networks = useNetworkManager();
  const scenario = useCurrentScenario();
  const dbPath = networks.currentNetwork?.dbPath ?? null;
  const networkId = networks.currentNetwork?.networkInfo.id ?? null;
  const scenarioId = scenario.current?.id ?? null;
  const [working, setWorking] = useState<SymbologySettings>(() => cloneSettings(initialSettings));
  const [options, setOptions] = useState<AttributeOptions>(emptyOptions);
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    if (isOpen) setWorking(cloneSettings(initialSettings));
  }, [isOpen, initialSettings]);

  useEffect(() => {
    if (!isOpen || dbPath === null || networkId === null) return;
    let current = true;
    setLoading(true);
    readAttributeOptions(dbPath, networkId, scenarioId)
      .then((read) => current && setOptions(read))
      .catch((error) => console.error('Failed to fetch component columns:', error))
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
    // The options follow the file and network; a scenario switch alone does not re-read them.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, dbPath, networkId]);

  const close = () => {
    if (saving) return;
    setWorking(cloneSettings(initialSettings));
    onClose();
  };
  const save = async (settings: SymbologySettings, failure: string) => {
    setSaving(true);
    try {
      await onSave(settings);
      onClose();
    } catch (error) {
      console.error(failure, error);
    } finally {
      setSaving(false);
    }
  };
  const applyPreset = (id: string) => {
    const preset = findPreset(id);
    if (!preset) return;
    setWorking(cloneSettings(preset.settings));
    onVisibilityChange(preset.visibility ?? ALL_COMPONENTS_VISIBLE);
    void save(cloneSettings(preset.settings), 'Failed to save preset settings:');
  };

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => event.key === 'Escape' && close();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  if (!isOpen) return null;
  return (
    <>
      <div data-testid="dialog-overlay" className="fixed inset-0 z-50 bg-black/80" onClick={close} />
      <DialogContent data-testid="symbology-modal" className="flex max-h-[85vh] max-w-[42rem] flex-col">
        <button type="button" aria-label="Close" className="absolute right-4 top-4 opacity-70 hover:opacity-100" onClick={close}>
          <X className="h-4 w-4" />
        </button>
        <DialogHeader>
          <DialogTitle>Map Symbology</DialogTitle>
        </DialogHeader>
        <div className="rounded-md border border-yellow-300 bg-yellow-50 p-2 text-xs text-yellow-900 dark:border-yellow-700 dark:bg-yellow-950 dark:text-yellow-100">
          ⚠️ <strong>Work in Progress:</strong> This symbology feature is under development. If you encounter issues, click
          &quot;Restore to Defaults&quot; to reset the map styling.
        </div>
        <Tabs defaultValue="presets" className="flex min-h-0 flex-1 flex-col">
          <TabsList className="grid h-auto w-full grid-cols-8">
            <TabsTrigger value="presets" className="flex flex-col gap-0.5 px-1 text-[11px]">
              <Palette className="h-3.5 w-3.5" /> Presets
            </TabsTrigger>
            {KIND_TABS.map(({ id, label, icon: Icon }) => (
              <TabsTrigger key={id} value={id} className="flex flex-col gap-0.5 px-1 text-[11px]">
                <Icon className="h-3.5 w-3.5" /> {label}
              </TabsTrigger>
            ))}
          </TabsList>
          <div className="mt-2 min-h-0 flex-1 overflow-y-auto rounded-md border p-3">
            <TabsContent value="presets" className="mt-0 space-y-2">
              <Label>Select Symbology Preset</Label>
              <p className="text-sm text-muted-foreground">
                Symbology presets are a collection of settings that can be applied to the map visualization.
              </p>
              <Select value="" disabled={saving} onValueChange={applyPreset}>
                <SelectTrigger aria-label="Preset">
                  <span className="text-muted-foreground">{saving ? 'Applying preset...' : 'Choose a preset...'}</span>
                </SelectTrigger>
                {/* In the flow of the tab, not over it: the tab's box would clip a list laid over its end. */}
                <SelectContent className="static mt-2">
                  {SymbologyPresets.flatMap((group) => group.presets).map((preset) => (
                    <SelectItem key={preset.id} value={preset.id}>
                      <div className="flex items-start gap-2">
                        <preset.icon className="mt-0.5 h-4 w-4" />
                        <div>
                          <div>{preset.name}</div>
                          <div className="text-xs text-muted-foreground">{preset.description}</div>
                        </div>
                      </div>
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </TabsContent>
            {KIND_TABS.map(({ id }) => (
              <TabsContent key={id} value={id} className="mt-0">
                <KindPanel
                  kind={id}
                  entry={working[id]}
                  options={options}
                  loading={loading}
                  onChange={(field, value) => setWorking((w) => ({ ...w, [id]: changeKindField(w[id], field, value) }))}
                />
              </TabsContent>
            ))}
          </div>
        </Tabs>
        <DialogFooter className="flex items-center sm:justify-between">
          <Button
            variant="outline"
            disabled={saving || loading}
            onClick={() => {
              setWorking(createDefaultSymbologySettings());
              onVisibilityChange(ALL_COMPONENTS_VISIBLE);
            }}
          >
            Restore to Defaults
          </Button>
          <div className="flex gap-2">
            <Button variant="outline" disabled={saving} onClick={close}>
              Cancel
            </Button>
            <Button disabled={saving || loading} onClick={() => void save(working, 'Failed to save symbology settings:')}>
              {saving ? 'Saving...' : 'Save Changes'}
            </Button>
          </div>
        </DialogFooter>
      </DialogContent>
    </>
  );
}
