import type { Map as MapLibreMap } from 'maplibre-gl';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge } from '@/bridge/fake';
import type { NetworkMapData } from '@/features/network-manager';
import { createDefaultSymbologySettings, DEFAULT_VISIBILITY, findPreset, type LayerVisibility, type SymbologySettings } from '@/features/symbology';
import { applyLayerVisibility, applyNetworkSymbology } from './applySymbology';
import { addNetworkLayers, buildNetworkFeatures, sourceId } from './layers';
import { setLoadedSymbols } from './paint';

/** A map that keeps layers' layout values and filters, and counts each source's writes. */
function fakeMap() {
  const layers = new Map<string, { layout: Record<string, unknown>; filter?: unknown }>();
  const writes = new Map<string, number>();
  const sources = new Set<string>();
  const map = {
    getLayer: (id: string) => layers.get(id),
    addLayer: (spec: { id: string; layout?: Record<string, unknown> }) => layers.set(spec.id, { layout: { ...spec.layout } }),
    getSource: (id: string) =>
      sources.has(id) ? { setData: async () => void writes.set(id, (writes.get(id) ?? 0) + 1) } : undefined,
    addSource: (id: string) => sources.add(id),
    setLayoutProperty: (id: string, name: string, value: unknown) => (layers.get(id)!.layout[name] = value),
    setPaintProperty: () => {},
    setFilter: (id: string, filter: unknown) => (layers.get(id)!.filter = filter),
  };
  const shown = () => [...layers].filter(([, l]) => l.layout.visibility !== 'none').map(([id]) => id).sort();
  return { map: map as unknown as MapLibreMap, layers, writes, shown };
}

const data: NetworkMapData = {
  network_id: 1,
  network_name: 'Grid',
  nodes: [
    { id: 1, name: 'North', component_type: 'BUS', latitude: 60, longitude: 10, properties: { id: '1', bus_id: '', bus0_id: '', bus1_id: '' } },
    { id: 2, name: 'South', component_type: 'BUS', latitude: 55, longitude: 12, properties: { id: '2', bus_id: '', bus0_id: '', bus1_id: '' } },
    { id: 3, name: 'Wind', component_type: 'GENERATOR', latitude: 60, longitude: 10.1, properties: { id: '3', bus_id: '1', bus0_id: '', bus1_id: '' } },
  ],
  edges: [
    {
      id: 4,
      name: 'North-South',
      component_type: 'LINE',
      from_node_id: 1,
      to_node_id: 2,
      from_latitude: 60,
      from_longitude: 10,
      to_latitude: 55,
      to_longitude: 12,
      properties: {},
    },
  ],
};

function drawn() {
  const fake = fakeMap();
  const features = buildNetworkFeatures(data);
  addNetworkLayers(fake.map, features);
  return { ...fake, features };
}

const preset = (id: string): SymbologySettings => findPreset(id)!.settings;
const visible = (over: Partial<LayerVisibility> = {}): LayerVisibility => ({ ...DEFAULT_VISIBILITY, ...over });

afterEach(() => {
  installBridge(null);
  vi.restoreAllMocks();
});

describe('applyLayerVisibility', () => {
  it('starts with every network layer hidden but the hover connections', () => {
    expect(drawn().shown()).toEqual(['hover-connections']);
  });

  it('shows the layers each kind is drawn with, by its key, and no others', () => {
    const cases: Array<[string, SymbologySettings, LayerVisibility, string[]]> = [
      [
        'default: circles for buses and generators, symbols for loads and storage, no arrows',
        createDefaultSymbologySettings(),
        visible(),
        [
          'hover-connections',
          'network-bus-labels',
          'network-buss-circle',
          'network-edges',
          'network-generator-labels',
          'network-generators-circle',
          'network-load-labels',
          'network-loads-symbol',
          'network-loads-symbol-outline',
          'network-storage_unit-labels',
          'network-storage_units-symbol',
          'network-storage_units-symbol-outline',
          'network-store-labels',
          'network-stores-symbol',
          'network-stores-symbol-outline',
        ],
      ],
      [
        'flows with generators, loads and storage switched off: arrows on',
        preset('network-flow'),
        visible({ generators: false, loads: false, storage: false, stores: false }),
        ['hover-connections', 'network-bus-labels', 'network-buss-circle', 'network-edge-arrows', 'network-edges'],
      ],
      [
        'neither lines nor links: no edges and no arrows',
        preset('network-flow'),
        visible({ generators: false, loads: false, storage: false, stores: false, lines: false, links: false }),
        ['hover-connections', 'network-bus-labels', 'network-buss-circle'],
      ],
    ];
    for (const [name, settings, visibility, expected] of cases) {
      const { map, shown } = drawn();
      applyLayerVisibility(map, settings, visibility);
      expect([name, shown()]).toEqual([name, expected]);
    }
  });

  it('filters the edges and their arrows alike to the kinds shown', () => {
    const { map, layers } = drawn();
    applyLayerVisibility(map, preset('network-flow'), visible({ links: false }));
    expect(layers.get('network-edges')!.filter).toEqual(['==', ['get', 'component_type'], 'LINE']);
    expect(layers.get('network-edge-arrows')!.filter).toEqual(['==', ['get', 'component_type'], 'LINE']);
  });

  it('draws a kind whose symbol image did not load on its circle layer', () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const { map, shown } = drawn();
    setLoadedSymbols(map, new Set(['map-circle']));
    applyLayerVisibility(map, createDefaultSymbologySettings(), visible());
    expect(shown()).toContain('network-loads-circle');
    expect(shown()).not.toContain('network-loads-symbol');
  });
});

describe('applyNetworkSymbology', () => {
  function bridge() {
    const fake = installFakeBridge();
    fake.handle('get_components_with_attributes_scenario_aware', () => []);
    fake.handle('get_timeseries_statistics', ({ componentType }) =>
      componentType === 'LINE' ? [{ component_id: 4, component_type: 'LINE' as const, count: 2, mean: 10, rms: 50 }] : [],
    );
    return fake;
  }
  const pass = (map: MapLibreMap, features: ReturnType<typeof drawn>['features'], settings: SymbologySettings) =>
    applyNetworkSymbology({ map, data, features, settings, dbPath: '/m/grid.db', scenarioId: null, visibility: visible() });

  it('writes only the sources whose kinds are styled by data, and puts them back when no longer', async () => {
    bridge();
    const { map, features, writes } = drawn();
    await pass(map, features, createDefaultSymbologySettings());
    expect(Object.fromEntries(writes)).toEqual({});
    await pass(map, features, preset('network-flow'));
    expect(Object.fromEntries(writes)).toEqual({ 'network-edges': 1 });
    await pass(map, features, createDefaultSymbologySettings());
    expect(Object.fromEntries(writes)).toEqual({ 'network-edges': 2 });
    await pass(map, features, createDefaultSymbologySettings());
    expect(Object.fromEntries(writes)).toEqual({ 'network-edges': 2 });
  });

  it('writes the points of a kind coloured by carrier', async () => {
    const fake = bridge();
    fake.handle('get_components_with_carrier_colors', () => []);
    const { map, features, writes } = drawn();
    await pass(map, features, { ...createDefaultSymbologySettings(), generator: { ...createDefaultSymbologySettings().generator, colorBy: 'carrier' } });
    expect([...writes.keys()]).toEqual([sourceId('generator')]);
  });
});
