// A change to the open network, made in any view, reaches the map's data
// (and with it the tree's counts and the tables) through the one path: the
// view announces it, the query cache reads the network again.
import { act, cleanup, fireEvent, screen, waitFor, within } from '@testing-library/react';
import type { ReactNode } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Component, ComponentType } from '@/bridge';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { dispatchWindowEvent, eventBus, type QueueJob } from '@/events';
import { AssetViewerPanel } from '@/features/asset-viewer';
import type { DatabaseTableProps } from '@/features/component-tables';
import type { GeoJsonLayer } from '@/features/map';
import { ComponentForm } from '@/features/component-form';
import { confirmDeletion, currentDeleteConfirmation } from '@/features/component-deletion';
import { NetworkTreePanel } from '@/features/network-tree';
import { useNetworkManager } from '@/features/network-manager';
import { announceNetworkChange } from '@/lib/query';
import { DB, KEY, NETWORK_ID, renderWithNetwork, type Mounted } from '@/test/network';
import { rule } from '@/test/rules';

let fake: FakeBridge;
let components: Component[];
let layers: { id: number; name: string }[];

const component = (id: number, component_type: ComponentType, name: string, extra: Partial<Component> = {}): Component => ({
  id,
  network_id: 1,
  component_type,
  name,
  latitude: 59 + id / 100,
  longitude: 18,
  carrier_id: null,
  bus_id: null,
  bus0_id: null,
  bus1_id: null,
  ...extra,
});

// The open network as a small store the fake commands read and change.
function serveNetwork() {
  components = [component(1, 'BUS', 'North'), component(2, 'BUS', 'South'), component(100, 'GENERATOR', 'Hydro', { bus_id: 1 })];
  layers = [{ id: 5, name: 'Regions' }];
  const ofType = (type: string | null) => components.filter((c) => c.component_type === type);
  fake.handle('list_components', ({ request }) => ofType(request.component_type ?? null));
  fake.handle('list_carriers', () => []);
  fake.handle('get_component_counts', () => {
    const counts: Record<string, number> = {};
    for (const c of components) counts[c.component_type] = (counts[c.component_type] ?? 0) + 1;
    return counts;
  });
  fake.handle('get_valid_bus_carriers', () => []);
  fake.handle('get_multi_scenario_attributes', () => []);
  fake.handle('list_validation_rules', () => [rule('v_nom', 'float', { group_name: 'power' })]);
  fake.handle('get_components_with_attributes_scenario_aware', ({ componentType }) => ofType(componentType ?? null).map((c) => ({ component: c, attributes: {} })));
  fake.handle('get_component_with_attributes_scenario_aware_single', ({ componentId }) => ({
    component: components.find((c) => c.id === componentId)!,
    attributes: {},
  }));
  fake.handle('list_components_with_attributes', ({ request }) => ofType(request.component_type ?? null).map((c) => ({ component: c, attributes: {} })));
  fake.handle('update_component', ({ request }) => {
    components = components.map((c) => (c.id === request.component_id ? { ...c, ...(request.name ? { name: request.name } : {}) } : c));
    return null;
  });
  const attached = (busId: number) => components.filter((c) => c.bus_id === busId);
  fake.handle('get_components_connected_to_bus', ({ busId }) => attached(busId));
  fake.handle('delete_bus_and_connected_components', ({ busId }) => {
    components = components.filter((c) => c.id !== busId && c.bus_id !== busId);
    return null;
  });
  fake.handle('create_component', ({ request }) => {
    const id = Math.max(...components.map((c) => c.id)) + 1;
    components = [...components, component(id, request.component_type as ComponentType, request.name)];
    return id;
  });
  fake.handle('delete_component', ({ request }) => {
    components = components.filter((c) => c.id !== request.component_id);
    return null;
  });
  fake.handle('list_geojson_entries', () => layers.map((l) => ({ ...l, network_id: 1, description: null, created_at: '', updated_at: '' })));
  fake.handle('get_geojson_data', () => JSON.stringify({ type: 'FeatureCollection', features: [] }));
  fake.handle('delete_geojson_entry', ({ entryId }) => {
    layers = layers.filter((l) => l.id !== entryId);
    return null;
  });
}

const mapNames = (mounted: Mounted) => mounted.manager().currentNetwork?.mapData?.nodes.map((n) => n.name).sort();

let mapLayers: string[] = [];
function MapProbe() {
  const { currentNetwork } = useNetworkManager();
  mapLayers = useGeoJsonLayers(currentNetwork?.dbPath ?? null, currentNetwork?.networkInfo.id ?? null).map((l) => l.name);
  return null;
}

const renameIn = async (scope: HTMLElement) => {
  const cell = await within(scope).findByTestId('cell-name');
  fireEvent.doubleClick(cell.querySelector('span')!);
  const input = within(cell).getByTestId('cell-input');
  fireEvent.change(input, { target: { value: 'Northern' } });
  fireEvent.keyDown(input, { key: 'Enter' });
  fireEvent.blur(input);
};

// The views that load with their tab, and the timeseries editor that loads
// with its cell's button, compiled before the tests.
let DatabaseTable: (props: DatabaseTableProps) => ReactNode;
let useGeoJsonLayers: (dbPath: string | null, networkId: number | null) => GeoJsonLayer[];
beforeAll(async () => {
  ({ DatabaseTable } = await import('@/features/component-tables'));
  ({ useGeoJsonLayers } = await import('@/features/map'));
  await import('@/features/timeseries-editor');
});
beforeEach(() => {
  fake = installFakeBridge();
  serveNetwork();
  mapLayers = [];
  vi.spyOn(window, 'confirm').mockImplementation(() => true);
  vi.spyOn(window, 'alert').mockImplementation(() => {});
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

interface Source {
  view(): ReactNode;
  change(mounted: Mounted): Promise<void>;
  /** What the map shows afterwards. */
  names?: string[];
  layers?: string[];
  /** Latitudes of components the map shows moved. */
  moved?: Record<string, number>;
}

const sources: Record<string, Source> = {
  'a table cell': {
    view: () => <DatabaseTable componentType="bus" />,
    change: async () => renameIn(await screen.findByTestId('row-North')),
    names: ['Hydro', 'Northern', 'South'],
  },
  'the asset viewer': {
    view: () => <AssetViewerPanel />,
    change: async (mounted) => {
      act(() => mounted.selection().select({ id: 1, name: 'North', component_type: 'BUS', networkKey: KEY }));
      await renameIn(await screen.findByTestId('asset-viewer'));
    },
    names: ['Hydro', 'Northern', 'South'],
  },
  'the component form': {
    view: () => <ComponentForm isOpen onClose={() => {}} componentType="bus" networkId={1} dbPath={DB} existingComponentId={1} />,
    change: async () => {
      const field = await screen.findByTestId('field-name');
      fireEvent.click(within(field).getByRole('button', { name: 'name' }));
      const input = within(field).getByRole('textbox', { name: 'name' });
      fireEvent.change(input, { target: { value: 'Northern' } });
      fireEvent.blur(input);
    },
    names: ['Hydro', 'Northern', 'South'],
  },
  'a table delete (a bus with its generator)': {
    view: () => <DatabaseTable componentType="bus" />,
    change: async () => {
      fireEvent.click(await screen.findByRole('checkbox', { name: 'Select North' }));
      fireEvent.click(screen.getByRole('button', { name: /^Delete selected components/ }));
      await waitFor(() => expect(currentDeleteConfirmation()).not.toBeNull());
      act(() => confirmDeletion());
    },
    names: ['South'],
  },
  'a map edit (a bus moved, announced as the map announces it)': {
    view: () => null,
    change: async () => {
      components = components.map((c) => (c.id === 2 ? { ...c, latitude: 55 } : c));
      act(() => eventBus.emit('network-components-changed'));
    },
    names: ['Hydro', 'North', 'South'],
    moved: { South: 55 },
  },
  'the network tree (a GeoJSON layer deleted)': {
    view: () => <NetworkTreePanel />,
    change: async () => {
      await waitFor(() => expect(mapLayers).toEqual(['Regions']));
      fireEvent.click(await screen.findByText('Grid'));
      fireEvent.click(await screen.findByText('GeoJSON Layers'));
      fireEvent.click(await screen.findByRole('button', { name: 'Delete GeoJSON Layer' }));
    },
    layers: [],
  },
  'an import into the open file': {
    view: () => null,
    change: async () => {
      components = [...components, component(3, 'BUS', 'Imported')];
      const job = { job_id: 'j1', type: 'import', name: 'Import', status: 'completed' } as QueueJob;
      act(() => eventBus.emit('import-completed', { job, jobName: job.name }));
    },
    names: ['Hydro', 'Imported', 'North', 'South'],
  },
};

describe('a change from any view reaches the map', () => {
  it.each(Object.entries(sources))('%s', async (_, source) => {
    const mounted = await renderWithNetwork(
      fake,
      <>
        <MapProbe />
        {source.view()}
      </>,
    );
    expect(mapNames(mounted)).toEqual(['Hydro', 'North', 'South']);
    await source.change(mounted);
    if (source.names) await waitFor(() => expect(mapNames(mounted)).toEqual(source.names));
    if (source.layers) await waitFor(() => expect(mapLayers).toEqual(source.layers));
    for (const [name, latitude] of Object.entries(source.moved ?? {}))
      await waitFor(() => expect(mounted.manager().currentNetwork?.mapData?.nodes.find((n) => n.name === name)?.latitude).toBe(latitude));
  });
});

// The component form's new component is a draft until Save: its fields are
// stored as they are typed but not announced, so the map draws the new
// component once, when it is saved, and never draws one that is cancelled.
describe('a new component from the form', () => {
  const openForm = async (onSubmit: () => void, onClose: () => void) => {
    const mounted = await renderWithNetwork(
      fake,
      <ComponentForm isOpen onClose={onClose} onSubmit={onSubmit} componentType="bus" networkId={1} dbPath={DB} position={{ lat: 58, lng: 11 }} />,
    );
    const field = await screen.findByTestId('field-name');
    fireEvent.click(within(field).getByRole('button', { name: 'name' }));
    const input = within(field).getByRole('textbox', { name: 'name' });
    fireEvent.change(input, { target: { value: 'Skagerrak' } });
    fireEvent.blur(input);
    await waitFor(() => expect(components.map((c) => c.name)).toContain('Skagerrak'));
    return mounted;
  };
  const announced = () => {
    const heard = vi.fn();
    const off = eventBus.on('network-components-changed', heard);
    return { heard, off };
  };

  it('is announced when saved, not while its fields are typed', async () => {
    const { heard, off } = announced();
    // As the map and the tables do: a saved form announces the change.
    const mounted = await openForm(() => eventBus.emit('network-components-changed'), () => {});
    expect(heard).not.toHaveBeenCalled();
    expect(mapNames(mounted)).toEqual(['Hydro', 'North', 'South']);
    fireEvent.click(screen.getByTestId('component-form-save'));
    await waitFor(() => expect(mapNames(mounted)).toEqual(['Hydro', 'North', 'Skagerrak', 'South']));
    off();
  });

  it('cancelled, is removed from a map that read it meanwhile', async () => {
    const closed = vi.fn();
    const mounted = await openForm(() => {}, closed);
    // Another view's change makes the map read the network with the draft in it.
    act(() => eventBus.emit('network-components-changed'));
    await waitFor(() => expect(mapNames(mounted)).toContain('Skagerrak'));
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(closed).toHaveBeenCalled());
    await waitFor(() => expect(mapNames(mounted)).toEqual(['Hydro', 'North', 'South']));
  });
});

// What one change costs: each open view reads its part of the network once
// (the map's seven listings, shared with the open table's own type; the
// tree's counts in one call; the table's values), views that are not shown
// read nothing, and a scenario switch reads only what depends on it.
describe('the native calls of one change', () => {
  /** The calls made from now on, by command. */
  const callsFrom = () => {
    const start = fake.calls().length;
    return () => {
      const counted: Record<string, number> = {};
      for (const { cmd } of fake.calls().slice(start)) counted[cmd] = (counted[cmd] ?? 0) + 1;
      return counted;
    };
  };
  const moveSouth = () => {
    components = components.map((c) => (c.id === 2 ? { ...c, latitude: 55 } : c));
    act(() => announceNetworkChange({ dbPath: DB, networkId: NETWORK_ID }));
  };
  const southOnMap = (mounted: Mounted) => mounted.manager().currentNetwork?.mapData?.nodes.find((n) => n.name === 'South')?.latitude;

  it('with the map, the tree (components shown) and a table open: one read per view', async () => {
    const mounted = await renderWithNetwork(
      fake,
      <>
        <MapProbe />
        <NetworkTreePanel />
        <DatabaseTable componentType="generator" />
      </>,
    );
    fireEvent.click(await screen.findByText('Grid'));
    fireEvent.click(await screen.findByText('Components'));
    await screen.findByTestId('row-Hydro');
    await waitFor(() => expect(fake.calls('get_component_counts')).toHaveLength(1));
    await waitFor(() => expect(mapLayers).toEqual(['Regions']));
    const counted = callsFrom();
    moveSouth();
    await waitFor(() => expect(southOnMap(mounted)).toBe(55));
    await waitFor(() => expect(counted()).toEqual({
      list_components: 7,
      get_component_counts: 1,
      get_components_with_attributes_scenario_aware: 1,
      get_multi_scenario_attributes: 1,
      list_carriers: 1,
      list_geojson_entries: 1,
      get_geojson_data: 1,
    }));
  });

  it('with only the map open: the closed tree and table read nothing', async () => {
    const mounted = await renderWithNetwork(fake, <MapProbe />);
    await waitFor(() => expect(mapLayers).toEqual(['Regions']));
    const counted = callsFrom();
    moveSouth();
    await waitFor(() => expect(southOnMap(mounted)).toBe(55));
    await waitFor(() => expect(counted()).toEqual({ list_components: 7, list_geojson_entries: 1, get_geojson_data: 1 }));
  });

  it('a change to another network reads nothing of this one', async () => {
    await renderWithNetwork(fake, <MapProbe />);
    await waitFor(() => expect(mapLayers).toEqual(['Regions']));
    const counted = callsFrom();
    act(() => announceNetworkChange({ dbPath: '/models/other.db', networkId: NETWORK_ID }));
    await new Promise((resolve) => setTimeout(resolve, 50));
    expect(counted()).toEqual({});
  });

  it('a scenario switch reads only the table of that scenario; the refresh reads all that the open views show', async () => {
    const mounted = await renderWithNetwork(
      fake,
      <>
        <MapProbe />
        <DatabaseTable componentType="generator" />
      </>,
    );
    await screen.findByTestId('row-Hydro');
    const switched = callsFrom();
    act(() => mounted.manager().setCurrentScenario(KEY, 11));
    await waitFor(() => expect(switched()).toEqual({ get_components_with_attributes_scenario_aware: 1, list_carriers: 1 }));
    expect(fake.calls('get_components_with_attributes_scenario_aware').at(-1)?.args).toMatchObject({ scenarioId: 11 });

    const refreshed = callsFrom();
    act(() => dispatchWindowEvent('manual-refresh-requested'));
    await waitFor(() => expect(refreshed()).toEqual({
      list_components: 7,
      list_validation_rules: 1,
      get_components_with_attributes_scenario_aware: 1,
      get_multi_scenario_attributes: 1,
      list_carriers: 1,
      list_geojson_entries: 1,
      get_geojson_data: 1,
    }));
  });
});
