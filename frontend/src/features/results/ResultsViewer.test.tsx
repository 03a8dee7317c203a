import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type {
  CarrierDispatchData,
  ComponentWithAttributes,
  SolveResult,
  SolveResultByYear,
  TimeseriesPoint,
  ValidationRule,
} from '@/bridge';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { dispatchWindowEvent, eventBus, type QueueJob } from '@/events';
import { defaultJobQueueDeps, QueueJobManagerProvider } from '@/features/job-queue';
import { NetworkProvider, useNetworkManager } from '@/features/network-manager';
import { connectQueryInvalidation, createQueryClient } from '@/lib/query';
import { ResultsViewer } from './ResultsViewer';

let fake: FakeBridge;

// The series list scrolls its highlighted option into view.
Element.prototype.scrollIntoView ??= () => {};

const HOUR = 3600;
const T0 = Date.UTC(2030, 0, 1) / 1000;
const stats = (core: object, custom: object = {}) => JSON.stringify({ network_statistics: { core_summary: core, custom_statistics: custom } });

function solveResult(totalCost: number): SolveResult {
  return {
    network_id: 1,
    scenario_id: 1,
    solver_name: 'clp',
    solve_type: 'linear_optimal_power_flow',
    status: 'optimal',
    solve_time_seconds: 75,
    objective_value: totalCost,
    results_json: stats({ total_cost: totalCost, total_generation_mwh: 1234567 }, { unmet_load_percentage: 0, total_emissions_tons_co2: 10 }),
    metadata_json: '{}',
    created_at: '',
  };
}
const yearResult = (year: number, cost: number, capacity: object): SolveResultByYear => ({
  network_id: 1,
  scenario_id: 1,
  year,
  results_json: stats({ total_cost: cost }, { capacity_by_carrier: capacity }),
  metadata_json: '{}',
  created_at: '',
});

function dispatchData(periods: number): CarrierDispatchData {
  return {
    carriers: [
      { id: 1, name: 'gas', nice_name: null, color: '#4169E1' },
      { id: 2, name: 'wind', nice_name: null, color: '#87ceeb' },
    ],
    dispatch_points: Array.from({ length: periods }, (_, i) => ({
      period_index: i,
      timestamp: T0 + i * HOUR,
      formatted_time: new Date((T0 + i * HOUR) * 1000).toISOString().replace('T', ' ').slice(0, 19),
      carrier_values: { gas: 40, wind: i % 2 ? 10 : 30, 'Unmet Load': i === 3 ? 5 : 0 },
    })),
    load_demand: Object.fromEntries(Array.from({ length: periods }, (_, i) => [String(i), 70])),
  };
}

function Opened({ active }: { active: boolean }) {
  const { currentNetwork, setCurrentScenario } = useNetworkManager();
  return (
    <>
      <span data-testid="current">{currentNetwork ? `${currentNetwork.key}|${currentNetwork.currentScenarioId}` : ''}</span>
      <button type="button" onClick={() => currentNetwork && setCurrentScenario(currentNetwork.key, 2)}>
        High demand
      </button>
      <ResultsViewer isActive={active} />
    </>
  );
}

const client = { current: createQueryClient() };
const jobDeps = { ...defaultJobQueueDeps, getBaseUrl: () => new Promise<string>(() => {}) };

function renderViewer(active = true) {
  client.current = createQueryClient();
  const stop = connectQueryInvalidation(client.current, eventBus);
  const tree = (isActive: boolean) => (
    <QueryClientProvider client={client.current}>
      <NetworkProvider>
        <QueueJobManagerProvider deps={jobDeps}>
          <Opened active={isActive} />
        </QueueJobManagerProvider>
      </NetworkProvider>
    </QueryClientProvider>
  );
  const view = render(tree(active));
  return { ...view, rerenderActive: (isActive: boolean) => view.rerender(tree(isActive)), stop };
}

async function openGrid() {
  act(() => dispatchWindowEvent('file-selected', { filePath: '/models/grid.db' }));
  await waitFor(() => expect(screen.getByTestId('current').textContent).toBe('/models/grid.db:1|1'));
}

/** Opens a dropdown of the card header and picks an item. */
function choose(testId: string, item: string) {
  fireEvent.keyDown(screen.getByTestId(testId), { key: 'Enter' });
  fireEvent.click(screen.getByRole('menuitem', { name: item }));
}

const view = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_networks', () => [
    { id: 1, name: 'Grid', description: null, created_at: '', updated_at: '', time_resolution: 'PT1H', start_time: null, end_time: null, unmet_load_active: true },
  ]);
  fake.handle('list_components', () => []);
  fake.handle('list_scenarios', () => [
    { id: 1, network_id: 1, name: 'Main', description: null, is_master: true, created_at: '' },
    { id: 2, network_id: 1, name: 'High demand', description: null, is_master: false, created_at: '' },
  ]);
  fake.handle('get_network_time_periods', () => dispatchData(48).dispatch_points.map((p) => ({ timestamp: p.timestamp, period_index: p.period_index, formatted_time: p.formatted_time })));
  fake.handle('get_carrier_dispatch_data_all_periods', () => dispatchData(48));
  fake.handle('get_network_config', () => ({ unmet_load_active: true, discount_rate: 0.05, solver_name: 'highs', investment_periods: null, currency: '"EUR"' }));
  fake.handle('get_solve_results', () => solveResult(1234567));
  fake.handle('get_solve_results_by_year', () => [yearResult(2030, 400, { gas: 100 }), yearResult(2040, 500, { gas: 100, wind: 80 })]);
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

/** The explorer of a viewer on the grid, with the gas plant's power added as a series. */
async function exploreGasPlant(viewer = renderViewer()) {
  fake.handle('list_validation_rules', (): ValidationRule[] => [
    { component_type: 'GENERATOR', attribute_name: 'p', display_name: 'Active Power', data_type: 'float', unit: 'MW', default_value_string: null, allowed_storage_types: 'timeseries', allows_static: false, allows_timeseries: true, is_required: false, is_input: false, description: null, default_value: null, group_name: null },
  ]);
  fake.handle('get_components_with_attributes_scenario_aware', (): ComponentWithAttributes[] => [
    {
      component: { id: 7, network_id: 1, component_type: 'GENERATOR', name: 'Gas Plant', longitude: null, latitude: null, carrier_id: 4, bus_id: 1, bus0_id: null, bus1_id: null },
      attributes: {
        p: { TimeseriesLazy: { length: 48, data_type: 'float', unit: 'MW' } },
        p_max_pu: { TimeseriesLazy: { length: 0, data_type: 'float', unit: null } },
        p_nom: { Static: { Float: 100 } },
      },
    },
  ]);
  const points: TimeseriesPoint[] = Array.from({ length: 48 }, (_, i) => ({ timestamp: T0 + i * HOUR, period_index: i, value: i }));
  fake.handle('get_attribute', () => ({ TimeseriesLazy: { length: 48, data_type: 'float', unit: 'MW' } }));
  fake.handle('get_timeseries_attribute', () => points);
  await openGrid();
  view('Data Explorer');
  const box = await screen.findByRole('combobox');
  await waitFor(() => expect(box.textContent).toContain('No series selected'));
  fireEvent.click(box);
  const option = await screen.findByText('Gas Plant - Active Power (Main)');
  fireEvent.click(option);
  await waitFor(() => expect(screen.getAllByTestId('series-chip')).toHaveLength(1));
  expect(box.textContent).toContain('1 series selected');
  await waitFor(() => expect(fake.calls('get_timeseries_attribute')).toHaveLength(1));
  expect(fake.calls('get_timeseries_attribute')[0].args).toEqual({ dbPath: '/models/grid.db', componentId: 7, attributeName: 'p', scenarioId: null });
  return viewer;
}

describe('ResultsViewer', () => {
  it('a network never solved: no results, no capacity; its dispatch draws only the time axis', async () => {
    fake.handle('get_solve_results', () => null);
    fake.handle('get_solve_results_by_year', () => []);
    fake.handle('get_carrier_dispatch_data_all_periods', () => ({ ...dispatchData(48), dispatch_points: dispatchData(48).dispatch_points.map((p) => ({ ...p, carrier_values: { gas: 0, wind: 0 } })), load_demand: {} }));
    renderViewer();
    await openGrid();
    expect(await screen.findByText('No solve results available. Run the optimization solver to view results here.')).toBeTruthy();
    expect(screen.queryByTestId('summary-year')).toBeNull();
    view('Chart Gallery');
    const legend = await screen.findByTestId('dispatch-legend');
    expect(within(legend).getAllByRole('button').map((b) => b.textContent)).toEqual(['Total demand']);
    choose('chart-type', 'Capacity Mix');
    expect(screen.getByText('No capacity data available.')).toBeTruthy();
    expect(screen.getByRole('tab', { name: 'Financials' }).hasAttribute('disabled')).toBe(true);
  });

  it('the summary: figures in the currency, a chosen year with the overall solve time', async () => {
    renderViewer();
    await openGrid();
    expect(await screen.findByText('TOTAL COST (EUR)')).toBeTruthy();
    expect(screen.getByTestId('metric-total').textContent).toBe('1.2M');
    expect(screen.getByTestId('metric-generation').textContent).toBe('1235 GWh');
    expect(screen.getByTestId('metric-solve').textContent).toBe('1.3m');
    choose('summary-year', '2040');
    expect(screen.getByTestId('metric-total').textContent).toBe('500.0');
    expect(screen.getByTestId('metric-solve').textContent).toBe('1.3m');
    expect(screen.getByText('Detailed Results').textContent).toContain('(2040)');
    expect(fake.calls('get_solve_results')[0].args).toEqual({ dbPath: '/models/grid.db', networkId: 1, scenarioId: 1 });
  });

  it('reads nothing while hidden, and keeps what it read', async () => {
    const viewer = renderViewer(false);
    await openGrid();
    await new Promise((r) => setTimeout(r, 50));
    expect(fake.calls('get_solve_results')).toHaveLength(0);
    viewer.rerenderActive(true);
    await screen.findByText('TOTAL COST (EUR)');
    viewer.rerenderActive(false);
    expect(screen.getByTestId('metric-total').textContent).toBe('1.2M');
  });

  it("a completed solve drops the last solve's figures: the view waits for the new ones instead of showing the old as current", async () => {
    renderViewer();
    await openGrid();
    await screen.findByText('TOTAL COST (EUR)');
    let answer: (value: SolveResult) => void = () => {};
    fake.handle('get_solve_results', () => new Promise<SolveResult>((resolve) => (answer = resolve)));
    const job = { job_id: 'j1', type: 'solve', name: 'Solve Network: Grid', status: 'completed' } as QueueJob;
    act(() => eventBus.emit('network-modified', { job, jobName: job.name, reason: 'solve_completed' }));
    expect(await screen.findByText('Loading solve results...')).toBeTruthy();
    expect(screen.queryByTestId('metric-total')).toBeNull();
    act(() => answer(solveResult(48000)));
    await waitFor(() => expect(screen.getByTestId('metric-total').textContent).toBe('48.0K'));
  });

  it('the refresh button drops the cached results too', async () => {
    renderViewer();
    await openGrid();
    await screen.findByText('TOTAL COST (EUR)');
    fake.handle('get_solve_results', () => solveResult(2_000_000_000));
    fireEvent.click(screen.getByRole('button', { name: 'Refresh results' }));
    await waitFor(() => expect(screen.getByTestId('metric-total').textContent).toBe('2.0B'));
  });

  it('failures: the error text with Retry; no time periods is an error of the dispatch', async () => {
    fake.handle('get_solve_results', () => {
      throw 'Failed to prepare solve results query: no such table';
    });
    fake.handle('get_network_time_periods', () => []);
    renderViewer();
    await openGrid();
    expect(await screen.findByText('Failed to prepare solve results query: no such table')).toBeTruthy();
    fake.handle('get_solve_results', () => solveResult(1));
    fireEvent.click(screen.getByRole('button', { name: 'Retry' }));
    expect(await screen.findByText('TOTAL COST (EUR)')).toBeTruthy();
    view('Chart Gallery');
    expect(await screen.findByText('No time periods found in network')).toBeTruthy();
  });

  it('the chart gallery: a 48-period model opens on all 48; legend toggles; capacity and dispatch mix per year', async () => {
    renderViewer();
    await openGrid();
    view('Chart Gallery');
    await screen.findByTestId('dispatch-legend');
    expect(screen.getByTestId('time-range-caption').textContent).toBe('2030-01-01 00:00:00 → 2030-01-02 23:00:00');
    const unmet = screen.getByTestId('legend-Unmet Load');
    expect(unmet.textContent).toBe('Unmet Load ⚠️');
    fireEvent.click(unmet);
    expect(screen.getByTestId('legend-Unmet Load').getAttribute('aria-pressed')).toBe('false');
    fireEvent.click(screen.getByTestId('legend-total_demand'));
    expect(screen.getByTestId('legend-total_demand').className).toContain('opacity-50');
    // Steady gas below variable wind, unmet load on top.
    expect(within(screen.getByTestId('dispatch-legend')).getAllByRole('button').map((b) => b.dataset.testid)).toEqual([
      'legend-gas',
      'legend-wind',
      'legend-Unmet Load',
      'legend-total_demand',
    ]);
    choose('chart-type', 'Capacity Mix');
    expect(screen.getByText('Total installed capacity by technology')).toBeTruthy();
    expect(screen.queryByText('No capacity data available.')).toBeNull();
  });

  it('the data explorer: add a series once, remove it; after a change of scenario a series shows no values until added again', async () => {
    await exploreGasPlant();
    expect(await screen.findByTestId('explorer-legend')).toBeTruthy();
    // Once added, the option is disabled: the same series cannot be added twice.
    expect(screen.getAllByRole('option').find((o) => o.textContent?.includes('Active Power'))?.getAttribute('aria-disabled')).toBe('true');

    // Browser mode: the export is a download of the CSV.
    const written: string[] = [];
    const downloads: string[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => {
      const reader = new FileReader();
      reader.onload = () => written.push(String(reader.result));
      reader.readAsText(blob);
      return 'blob:csv';
    });
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      downloads.push(this.download);
    });
    const exportCsv = async () => {
      fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
      await waitFor(() => expect(written).toHaveLength(1));
      return written.pop()!.split('\n');
    };
    await waitFor(() => expect(screen.queryByText('Generating chart data...')).toBeNull());
    const csv = await exportCsv();
    expect(csv.slice(0, 3)).toEqual(['hour,GENERATOR_7_p_main', '2030-01-01 00:00:00,0', '2030-01-01 01:00:00,1']);
    expect(downloads).toEqual(['timeseries-chart.csv']);
    expect(fake.calls().filter((c) => c.cmd.includes('dialog'))).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: 'High demand' }));
    await waitFor(() => expect(screen.getByTestId('current').textContent).toBe('/models/grid.db:1|2'));
    expect(screen.getAllByTestId('series-chip')).toHaveLength(1);
    // The new scenario's dispatch rows carry the chart again, the series without values.
    await screen.findByTestId('explorer-legend');
    expect((await exportCsv()).slice(0, 2)).toEqual(['hour,GENERATOR_7_p_main', '2030-01-01 00:00:00,']);

    fireEvent.click(screen.getByRole('button', { name: 'Remove Gas Plant - Active Power (Main)' }));
    expect(screen.queryAllByTestId('series-chip')).toHaveLength(0);
    expect(screen.queryByTestId('explorer-legend')).toBeNull();
    expect(screen.getByText('No timeseries selected')).toBeTruthy();
  });

  // The layout is drawn again at every poll of the job queue (every 2 s);
  // the hidden view is not, or each of its charts warns that it has no size.
  it('while hidden it is not drawn again when its owner is', async () => {
    const viewer = await exploreGasPlant();
    await screen.findByTestId('explorer-legend');
    viewer.rerenderActive(false);
    const before = vi.mocked(console.warn).mock.calls.length;
    for (let i = 0; i < 5; i++) viewer.rerenderActive(false);
    await act(async () => new Promise((r) => setTimeout(r, 20)));
    const sizeless = vi.mocked(console.warn).mock.calls.slice(before).filter((c) => String(c[0]).includes('width(0) and height(0)'));
    expect(sizeless).toEqual([]);
    viewer.rerenderActive(true);
    expect(screen.getByTestId('explorer-legend')).toBeTruthy();
  });
});
