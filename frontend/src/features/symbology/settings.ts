// How the map draws each kind of component: the settings model, the default
// look per kind, the colour ramps, the two settings factories and the presets.
// Plain data only: the map turns these into paint values, the dialog edits
// them, the main layout keeps one set per open network.
import type { LucideIcon } from 'lucide-react';
import { ArrowRightLeft, Circle, Palette, Zap } from 'lucide-react';
import type { ComponentKind } from '@/bridge';

/** The kinds drawn as points (a bus, or a kind on one bus; not the constraints), and as lines (two buses). */
export type PointKind = Exclude<Extract<ComponentKind, { buses: 'none' | 'one' }>['key'], 'constraint'>;
export type EdgeKind = Extract<ComponentKind, { buses: 'two' }>['key'];
export type SymbologyKind = PointKind | EdgeKind;
export type SymbolName = 'circle' | 'square' | 'triangle' | 'triangle-down' | 'square-diagonal' | 'pie';
export type RampType = 'continuous' | 'diverging' | 'discrete';
export type LineType = 'solid' | 'dashed' | 'dotted' | 'dashdot';
export type ArrowDirection = 'bus0_to_bus1' | 'average_power_flow';

/** One kind's entry. */
export interface KindSymbology {
  colorBy?: string | null;
  colorRampType?: RampType;
  colorRamp?: string;
  colorMin?: number;
  colorMax?: number;
  sizeBy?: string | null;
  sizeMin?: number;
  sizeMax?: number;
  minWidth?: number;
  maxWidth?: number;
  defaultColor?: string;
  defaultSize?: number;
  symbol?: SymbolName | string;
  showArrows?: boolean;
  arrowDirection?: ArrowDirection | string;
  lineType?: LineType | string;
}

export type SymbologySettings = Record<SymbologyKind, KindSymbology>;

export const SYMBOLOGY_KINDS: SymbologyKind[] = ['bus', 'generator', 'load', 'unmet_load', 'storage_unit', 'store', 'line', 'link'];
export const POINT_KINDS_DRAWN = ['generator', 'load', 'storage_unit', 'store', 'bus'] as const;
export type DrawnPointKind = (typeof POINT_KINDS_DRAWN)[number];

interface StyleDefault {
  defaultColor: string;
  defaultSize: number;
  symbol?: SymbolName;
}

export const COMPONENT_STYLE_DEFAULTS: Record<SymbologyKind, StyleDefault & Partial<KindSymbology>> = {
  bus: { defaultColor: '#3B82F6', defaultSize: 17, symbol: 'circle' },
  generator: { defaultColor: '#EF4444', defaultSize: 7, symbol: 'circle' },
  load: { defaultColor: '#EAB308', defaultSize: 10, symbol: 'triangle-down' },
  unmet_load: { defaultColor: '#6B7280', defaultSize: 10, symbol: 'triangle-down' },
  store: { defaultColor: '#8B5CF6', defaultSize: 8, symbol: 'square-diagonal' },
  storage_unit: { defaultColor: '#10B981', defaultSize: 8, symbol: 'square' },
  line: {
    defaultColor: '#DC2626',
    defaultSize: 2,
    colorBy: null,
    colorRampType: 'continuous',
    colorRamp: 'Reds',
    sizeBy: null,
    showArrows: false,
    arrowDirection: 'bus0_to_bus1',
  },
  link: {
    defaultColor: '#2563EB',
    defaultSize: 2,
    colorBy: null,
    colorRampType: 'continuous',
    colorRamp: 'YlOrBr',
    sizeBy: null,
    showArrows: false,
    arrowDirection: 'bus0_to_bus1',
  },
};

export interface ColorRamp {
  name: string;
  colors: string[];
}

export const COLOR_RAMPS: Record<RampType, ColorRamp[]> = {
  continuous: [
    { name: 'PuBu', colors: ['#f1eef6', '#d0d1e6', '#a6bddb', '#74a9cf', '#2b8cbe', '#045a8d'] },
    { name: 'Blues', colors: ['#eff3ff', '#c6dbef', '#9ecae1', '#6baed6', '#3182bd', '#08519c'] },
    { name: 'Purples', colors: ['#f2f0f7', '#dadaeb', '#bcbddc', '#9e9ac8', '#756bb1', '#54278f'] },
    { name: 'OrRd', colors: ['#fef0d9', '#fdd49e', '#fdbb84', '#fc8d59', '#e34a33', '#b30000'] },
    { name: 'BuGn', colors: ['#edf8fb', '#ccece6', '#99d8c9', '#66c2a4', '#2ca25f', '#006d2c'] },
    { name: 'YlOrBr', colors: ['#fff7bc', '#fee391', '#fec44f', '#fe9929', '#ec7014', '#cc4c02'] },
    { name: 'YlGn', colors: ['#ffffcc', '#d9f0a3', '#addd8e', '#78c679', '#31a354', '#006837'] },
    { name: 'Reds', colors: ['#fee5d9', '#fcbba1', '#fc9272', '#fb6a4a', '#de2d26', '#a50f15'] },
    { name: 'RdPu', colors: ['#feebe2', '#fcc5c0', '#fa9fb5', '#f768a1', '#dd3497', '#ae017e'] },
    { name: 'Greens', colors: ['#edf8e9', '#c7e9c0', '#a1d99b', '#74c476', '#31a354', '#006d2c'] },
  ],
  diverging: [
    { name: 'RdYlBu', colors: ['#d73027', '#fc8d59', '#fee090', '#e0f3f8', '#91bfdb', '#4575b4'] },
    { name: 'Spectral', colors: ['#d53e4f', '#fc8d59', '#fee08b', '#e6f598', '#99d594', '#3288bd'] },
    { name: 'RdBu', colors: ['#b2182b', '#ef8a62', '#fddbc7', '#d1e5f0', '#67a9cf', '#2166ac'] },
    { name: 'PiYG', colors: ['#c51b7d', '#e9a3c9', '#fde0ef', '#e6f5d0', '#a1d76a', '#4d9221'] },
    { name: 'PRGn', colors: ['#762a83', '#af8dc3', '#e7d4e8', '#d9f0d3', '#7fbf7b', '#1b7837'] },
    { name: 'RdYlGn', colors: ['#d73027', '#fc8d59', '#fee08b', '#d9ef8b', '#91cf60', '#1a9850'] },
    // RdYlGn the other way round: usage reads green when a line is lightly
    // loaded and red when it is near its rating, as congestion maps do.
    { name: 'GnYlRd', colors: ['#1a9850', '#91cf60', '#d9ef8b', '#fee08b', '#fc8d59', '#d73027'] },
  ],
  discrete: [
    { name: 'Set1', colors: ['#e41a1c', '#377eb8', '#4daf4a', '#984ea3', '#ff7f00', '#ffff33'] },
    { name: 'Set2', colors: ['#66c2a5', '#fc8d62', '#8da0cb', '#e78ac3', '#a6d854', '#ffd92f'] },
    { name: 'Set3', colors: ['#8dd3c7', '#ffffb3', '#bebada', '#fb8072', '#80b1d3', '#fdb462'] },
    { name: 'Paired', colors: ['#a6cee3', '#1f78b4', '#b2df8a', '#33a02c', '#fb9a99', '#e31a1c'] },
    { name: 'Dark2', colors: ['#1b9e77', '#d95f02', '#7570b3', '#e7298a', '#66a61e', '#e6ab02'] },
  ],
};

/** The colours of a ramp; an unknown type or name gives PuBu's. */
export function getColorRampColors(type: string | undefined, name: string | undefined): string[] {
  const list = COLOR_RAMPS[(type ?? 'continuous') as RampType];
  const ramp = list?.find((r) => r.name === name);
  return (ramp ?? COLOR_RAMPS.continuous[0]).colors;
}

/** True when the ramp of that type and name exists. */
export function isKnownRamp(type: string | undefined, name: string | undefined): boolean {
  return COLOR_RAMPS[(type ?? 'continuous') as RampType]?.some((r) => r.name === name) ?? false;
}

export function createDefaultSymbologySettings(): SymbologySettings {
  const point = (kind: PointKind): KindSymbology => ({
    colorBy: null,
    colorRampType: 'continuous',
    colorRamp: 'PuBu',
    colorMin: undefined,
    colorMax: undefined,
    sizeBy: null,
    sizeMin: undefined,
    sizeMax: undefined,
    minWidth: 1,
    maxWidth: 10,
    defaultColor: COMPONENT_STYLE_DEFAULTS[kind].defaultColor,
    defaultSize: COMPONENT_STYLE_DEFAULTS[kind].defaultSize,
    symbol: COMPONENT_STYLE_DEFAULTS[kind].symbol,
  });
  const edge = (kind: EdgeKind): KindSymbology => ({
    showArrows: false,
    arrowDirection: COMPONENT_STYLE_DEFAULTS[kind].arrowDirection,
    colorRampType: COMPONENT_STYLE_DEFAULTS[kind].colorRampType,
    colorRamp: COMPONENT_STYLE_DEFAULTS[kind].colorRamp,
    colorBy: null,
    colorMin: undefined,
    colorMax: undefined,
    sizeBy: null,
    sizeMin: undefined,
    sizeMax: undefined,
    minWidth: 1,
    maxWidth: 10,
    defaultColor: COMPONENT_STYLE_DEFAULTS[kind].defaultColor,
    defaultSize: COMPONENT_STYLE_DEFAULTS[kind].defaultSize,
  });
  return {
    bus: point('bus'),
    generator: point('generator'),
    load: point('load'),
    unmet_load: point('unmet_load'),
    storage_unit: point('storage_unit'),
    store: point('store'),
    line: edge('line'),
    link: edge('link'),
  };
}

export function createCarrierSymbologySettings(): SymbologySettings {
  const settings = createDefaultSymbologySettings();
  for (const kind of SYMBOLOGY_KINDS) settings[kind] = { ...settings[kind], colorBy: 'carrier' };
  delete settings.line.arrowDirection;
  delete settings.link.arrowDirection;
  return settings;
}

// ---------------------------------------------------------------------------
// Layer visibility, per network.

export type VisibilityKey = 'buses' | 'generators' | 'unmet_loads' | 'loads' | 'stores' | 'storage' | 'lines' | 'links' | 'geojson';
export type LayerVisibility = Record<VisibilityKey, boolean>;

export const DEFAULT_VISIBILITY: LayerVisibility = {
  buses: true,
  generators: true,
  unmet_loads: true,
  loads: true,
  stores: true,
  storage: true,
  lines: true,
  links: true,
  geojson: true,
};

/** The eight component keys all on (a preset's visibility; `geojson` is not among them). */
export const ALL_COMPONENTS_VISIBLE: Omit<LayerVisibility, 'geojson'> = {
  buses: true,
  generators: true,
  unmet_loads: true,
  loads: true,
  stores: true,
  storage: true,
  lines: true,
  links: true,
};

const onlyVisible = (...keys: VisibilityKey[]): Omit<LayerVisibility, 'geojson'> => {
  const out = { ...ALL_COMPONENTS_VISIBLE };
  for (const key of Object.keys(out) as Array<keyof typeof out>) out[key] = keys.includes(key);
  return out;
};

// ---------------------------------------------------------------------------
// Presets.

export interface SymbologyPreset {
  id: string;
  name: string;
  description: string;
  icon: LucideIcon;
  settings: SymbologySettings;
  visibility: Omit<LayerVisibility, 'geojson'>;
}

export interface SymbologyPresetGroup {
  id: string;
  name: string;
  presets: SymbologyPreset[];
}

function generatorCapacity(): SymbologySettings {
  const s = createDefaultSymbologySettings();
  s.generator = {
    ...s.generator,
    sizeBy: 'p_nom',
    colorBy: 'p_max_pu',
    colorRampType: 'diverging',
    colorRamp: 'RdYlGn',
    sizeMin: 0,
    sizeMax: undefined,
    colorMin: 0,
    colorMax: 1,
    minWidth: 3,
    maxWidth: 20,
  };
  return s;
}

function networkFlow(): SymbologySettings {
  const s = createDefaultSymbologySettings();
  s.bus = { ...s.bus, defaultSize: 10 };
  const flow: KindSymbology = {
    colorBy: 'usage',
    colorRampType: 'diverging',
    colorRamp: 'GnYlRd',
    colorMin: 0,
    colorMax: 1,
    showArrows: true,
    arrowDirection: 'average_power_flow',
    minWidth: 2,
    maxWidth: 10,
  };
  // A line's rating is its apparent power s_nom (lines have no p_nom); a
  // link's is p_nom.
  s.line = { ...s.line, ...flow, sizeBy: 's_nom' };
  s.link = { ...s.link, ...flow, sizeBy: 'p_nom' };
  return s;
}

export const SymbologyPresets: SymbologyPresetGroup[] = [
  {
    id: 'basic',
    name: 'Basic Presets',
    presets: [
      {
        id: 'default',
        name: 'Default',
        description: 'Standard symbology with component-specific colors and sizes',
        icon: Circle,
        settings: createDefaultSymbologySettings(),
        visibility: { ...ALL_COMPONENTS_VISIBLE },
      },
      {
        id: 'color-by-carrier',
        name: 'Color by Carrier',
        description: 'Color all components by their carrier type',
        icon: Palette,
        settings: createCarrierSymbologySettings(),
        visibility: { ...ALL_COMPONENTS_VISIBLE },
      },
      {
        id: 'generator-capacity',
        name: 'Generator Capacity',
        description: 'Size generators by nominal power (p_nom) and color by max power ratio (p_max_pu)',
        icon: Zap,
        settings: generatorCapacity(),
        visibility: onlyVisible('generators'),
      },
      {
        id: 'network-flow',
        name: 'Network Flow',
        description: 'Show power flow with arrows, size lines/links by nominal power',
        icon: ArrowRightLeft,
        settings: networkFlow(),
        visibility: onlyVisible('buses', 'lines', 'links'),
      },
    ],
  },
];

export function findPreset(id: string): SymbologyPreset | undefined {
  for (const group of SymbologyPresets) {
    const preset = group.presets.find((p) => p.id === id);
    if (preset) return preset;
  }
  return undefined;
}

/** A deep copy, so that a preset's settings are never changed through a network's. */
export function cloneSettings(settings: SymbologySettings): SymbologySettings {
  const out = {} as SymbologySettings;
  for (const kind of SYMBOLOGY_KINDS) out[kind] = { ...settings[kind] };
  return out;
}
