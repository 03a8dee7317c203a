import { cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AttributeValue } from '@/bridge';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { DB, networkInfo, renderWithNetwork } from '@/test/network';
import { rule } from '@/test/rules';
import { TimeseriesEditor } from './TimeseriesEditor';

let fake: FakeBridge;
let alerts: string[];
const PERIODS = Array.from({ length: 24 }, (_, i) => ({
  timestamp: Date.UTC(2026, 0, 1, i) / 1000,
  period_index: i,
  formatted_time: `2026-01-01 ${String(i).padStart(2, '0')}:00:00`,
}));
const pMaxPu = rule('p_max_pu', 'float', { display_name: 'Max Capacity Factor', allows_timeseries: true, allowed_storage_types: 'static_or_timeseries' });

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_components', () => []);
  fake.handle('get_network_time_periods', () => PERIODS);
  fake.handle('get_network_info', () => networkInfo);
  alerts = [];
  vi.spyOn(window, 'alert').mockImplementation((m) => alerts.push(String(m)));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

async function mount(initialValue: AttributeValue | null, extra: { lat?: number; lng?: number; scenarioId?: number } = {}) {
  const onSave = vi.fn();
  const onClose = vi.fn();
  await renderWithNetwork(
    fake,
    <TimeseriesEditor
      dbPath={DB}
      networkId={1}
      componentId={7}
      componentName="Wind North"
      componentType="generator"
      attributeName="p_max_pu"
      validationRule={pMaxPu}
      initialValue={initialValue}
      onSave={onSave}
      onClose={onClose}
      lat={extra.lat ?? null}
      lng={extra.lng ?? null}
    />,
    { scenarioId: extra.scenarioId },
  );
  await waitFor(() => expect(fake.calls('get_network_time_periods')).toHaveLength(1));
  return { onSave, onClose };
}

const choose = (label: string, option: string) => {
  fireEvent.click(screen.getByRole('combobox', { name: label }));
  fireEvent.click(screen.getByRole('option', { name: option }));
};

describe('TimeseriesEditor', () => {
  it('a generated profile is stored only on Save, in the current scenario', async () => {
    fake.handle('set_timeseries_attribute', () => null);
    const { onSave } = await mount(null, { scenarioId: 11 });
    const save = screen.getByRole('button', { name: /Save/ }) as HTMLButtonElement;
    expect(save.disabled).toBe(true);
    fireEvent.change(screen.getByLabelText('Value'), { target: { value: '0.8' } });
    fireEvent.click(screen.getByRole('button', { name: /^Generate$/ }));
    await screen.findByTestId('series-chart');
    expect(fake.calls('set_timeseries_attribute')).toEqual([]);
    fireEvent.click(save);
    await waitFor(() => expect(onSave).toHaveBeenCalled());
    const args = fake.calls('set_timeseries_attribute')[0].args as { timeseries: { value: number }[]; scenarioId: number };
    expect(args.scenarioId).toBe(11);
    expect(args.timeseries).toHaveLength(24);
    expect(args.timeseries.every((p) => p.value === 0.8)).toBe(true);
  });

  it('a static value is not saved as a series', async () => {
    await mount({ Static: { Float: 1 } });
    fireEvent.click(screen.getByRole('button', { name: /Save/ }));
    await waitFor(() => expect(alerts).toEqual(['Failed to save: Cannot save non-timeseries data in timeseries editor']));
    expect(screen.getByTestId('editor-notice').textContent).toBe('Failed to save: Cannot save non-timeseries data in timeseries editor');
  });

  it('Reset to Zero writes the static 0 through the setter of the rule, then closes', async () => {
    fake.handle('set_float_attribute', () => null);
    const { onSave, onClose } = await mount({ Timeseries: [{ timestamp: PERIODS[0].timestamp, period_index: 0, value: 1 }] });
    fireEvent.click(screen.getByRole('button', { name: /Reset to Zero/ }));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSave).toHaveBeenCalled();
    expect(fake.calls('set_float_attribute')[0].args).toMatchObject({ attributeName: 'p_max_pu', value: 0, scenarioId: 10 });
  });

  it('offers the outside sources only at a point with both coordinates other than 0', async () => {
    await mount(null, { lat: 59.5, lng: 0 });
    fireEvent.click(screen.getByRole('combobox', { name: 'Data source' }));
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['Generate Synthetic Data', 'Import from CSV']);
  });

  it('asks the backend for climate data through the native command and shows its refusal plainly', async () => {
    fake.handle('get_backend_base_url', () => 'http://127.0.0.1:8000');
    fake.handle('http_request', () => {
      throw 'HTTP 501 Not Implemented - Climate data is not offered by this backend';
    });
    await mount(null, { lat: 59.5, lng: 18 });
    choose('Data source', 'Teravane Climate Data');
    choose('Start year', '2020');
    fireEvent.click(screen.getByRole('button', { name: /Fetch Climate Data/ }));
    const notice = await screen.findByTestId('editor-notice');
    expect(notice.textContent).toBe('Failed to fetch climate data: HTTP 501 Not Implemented - Climate data is not offered by this backend');
    expect(alerts).toEqual(['Failed to fetch climate data']);
    const request = fake.calls('http_request')[0].args as { method: string; url: string; body: string };
    expect(request.method).toBe('POST');
    expect(request.url).toBe('http://127.0.0.1:8000/api/climate/timeseries');
    expect(JSON.parse(request.body)).toMatchObject({ variable: 'temperature_2m', latitude: 59.5, longitude: 18, start_time: '2020-01-01', end_time: '2021-01-01', resolution: '1H' });
  });

  it('capacity factors from the backend become the series, mapped onto the periods', async () => {
    fake.handle('get_backend_base_url', () => 'http://127.0.0.1:8000');
    fake.handle('http_request', () => ({
      variable: 'capacity_factor',
      unit: 'fraction',
      times: PERIODS.map((p) => `2020-${p.formatted_time.slice(5, 13)}:00`),
      values: PERIODS.map((p) => p.period_index / 100),
    }));
    await mount(null, { lat: 59.5, lng: 18 });
    choose('Data source', 'Teravane Capacity Factors');
    fireEvent.click(screen.getByRole('button', { name: /Fetch Capacity Factors/ }));
    await screen.findByTestId('series-chart');
    expect(screen.getByTestId('point-count').textContent).toBe('24 data points');
    expect(JSON.parse((fake.calls('http_request')[0].args as { body: string }).body)).toMatchObject({
      variable: 'capacity_factor',
      model_type: 'wind_capacity_factor',
      generator_name: 'Generic_Wind',
    });
  });

  it('a CSV with the wrong number of rows changes nothing and says why', async () => {
    await mount(null);
    choose('Data source', 'Import from CSV');
    const file = new File(['Timestamp, v\n2026-01-01T00:00:00Z, 1\n2026-01-01T01:00:00Z, 2'], 'short.csv', { type: 'text/csv' });
    fireEvent.change(screen.getByTestId('csv-file-input'), { target: { files: [file] } });
    await waitFor(() => expect(alerts).toEqual(['CSV time axis mismatch! Network has 24 periods but CSV has 2 data points.']));
    expect(screen.getByTestId('point-count').textContent).toBe('0 data points');
  });
});
