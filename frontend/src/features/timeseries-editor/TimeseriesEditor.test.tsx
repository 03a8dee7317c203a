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
    await screen.findByTestId('chart-plot');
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

  describe('outside data', () => {
    beforeEach(() => {
      fake.handle('get_user_setting', ({ key }) => {
        if (key === 'weather_api_key') return 'wx-secret';
        throw `Setting '${key}' not found`;
      });
    });

    it('capacity factors from the weather service become the series, mapped onto the periods', async () => {
      fake.handle('http_request', () => ({ data: PERIODS.map((p) => ({ time: `2020-${p.formatted_time.slice(5, 13)}:00`, capacity_factor: p.period_index / 100 })) }));
      await mount(null, { lat: 59.5, lng: 18 });
      choose('Data source', 'Teravane Capacity Factors');
      choose('Technology', 'Solar PV');
      fireEvent.click(screen.getByRole('button', { name: /Fetch Capacity Factors/ }));
      await screen.findByTestId('chart-plot');
      expect(screen.getByTestId('point-count').textContent).toBe('24 data points');
      const request = fake.calls('http_request')[0].args as { url: string; body: string };
      expect(request.url).toBe('https://weather.teravane.com/v1/capacity-factors');
      expect(JSON.parse(request.body)).toEqual({
        metadata: { api_key: 'wx-secret', user_plan: 'free' },
        model_type: 'solar_pv_capacity_factor',
        generator_name: 'Generic_Solar',
        latitude: 59.5,
        longitude: 18,
        start_time: '2020-01-01',
        end_time: '2021-01-01',
        resolution: '1H',
      });
      fireEvent.click(screen.getByRole('button', { name: /Save/ }));
      await waitFor(() => expect(fake.calls('set_timeseries_attribute')).toHaveLength(1));
      const saved = fake.calls('set_timeseries_attribute')[0].args as { timeseries: { value: number }[] };
      expect(saved.timeseries.map((p) => p.value)).toEqual(PERIODS.map((p) => p.period_index / 100));
    });

    it.each([
      {
        what: "a service's refusal: the alert names the fetch, the notice the answer",
        answer: () => {
          throw 'HTTP 503 Service Unavailable - busy';
        },
        source: 'Teravane Climate Data',
        button: /Fetch Climate Data/,
        alert: 'Failed to fetch climate data',
        notice: 'Failed to fetch climate data: HTTP 503 Service Unavailable - busy',
      },
      {
        what: 'an answer without data',
        answer: () => ({ message: 'ok' }),
        source: 'Teravane Capacity Factors',
        button: /Fetch Capacity Factors/,
        alert: 'The service answered without a list of data',
        notice: 'The service answered without a list of data',
      },
    ])('$what', async ({ answer, source, button, alert, notice }) => {
      fake.handle('http_request', answer);
      await mount(null, { lat: 59.5, lng: 18 });
      choose('Data source', source);
      fireEvent.click(screen.getByRole('button', { name: button }));
      expect((await screen.findByTestId('editor-notice')).textContent).toBe(notice);
      expect(alerts).toEqual([alert]);
      expect(screen.getByTestId('point-count').textContent).toBe('0 data points');
    });

    it('without a key nothing is sent and the alert says where to add one', async () => {
      fake.handle('get_user_setting', ({ key }) => {
        throw `Setting '${key}' not found`;
      });
      fake.handle('http_request', () => ({ data: [] }));
      await mount(null, { lat: 59.5, lng: 18 });
      choose('Data source', 'Teravane Climate Data');
      fireEvent.click(screen.getByRole('button', { name: /Fetch Climate Data/ }));
      await waitFor(() => expect(alerts).toEqual(['No API key is set for the Teravane weather service: add it in Settings.']));
      expect(fake.calls('http_request')).toEqual([]);
    });

    it('a network without periods ends the fetch with "No time periods available for this network."', async () => {
      fake.handle('get_network_time_periods', () => []);
      fake.handle('http_request', () => ({ data: [{ time: '2020-01-01T00:00', capacity_factor: 0.5 }] }));
      await mount(null, { lat: 59.5, lng: 18 });
      choose('Data source', 'Teravane Capacity Factors');
      fireEvent.click(screen.getByRole('button', { name: /Fetch Capacity Factors/ }));
      await waitFor(() => expect(alerts).toEqual(['No time periods available for this network.']));
      expect(screen.getByTestId('point-count').textContent).toBe('0 data points');
    });

    it('a start year beyond the archive for the network\'s length is refused before anything is sent', async () => {
      fake.handle('get_network_info', () => ({ ...networkInfo, start_time: '2026-01-01 00:00:00', end_time: '2035-12-31 23:00:00' }));
      fake.handle('http_request', () => ({ data: [] }));
      await mount(null, { lat: 59.5, lng: 18 });
      choose('Data source', 'Teravane Capacity Factors');
      fireEvent.click(screen.getByRole('button', { name: /Fetch Capacity Factors/ }));
      await waitFor(() =>
        expect(alerts).toEqual(['ERA5 data is only available from 1940-2024. For your 10-year network, please select a start year between 1940 and 2015.']),
      );
      expect(fake.calls('http_request')).toEqual([]);
    });
  });

  it('the chart exports the rows it shows: "hour,value", the first 168 periods', async () => {
    const many = Array.from({ length: 200 }, (_, i) => ({
      timestamp: Date.UTC(2026, 0, 1, i) / 1000,
      period_index: i,
      formatted_time: `p${i}`,
    }));
    fake.handle('get_network_time_periods', () => many);
    const saved: string[] = [];
    const downloads: string[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => {
      const reader = new FileReader();
      reader.onload = () => saved.push(String(reader.result));
      reader.readAsText(blob);
      return 'blob:csv';
    });
    URL.revokeObjectURL = vi.fn();
    vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (this: HTMLAnchorElement) {
      downloads.push(this.download);
    });
    await mount({ Timeseries: many.map((p) => ({ timestamp: p.timestamp, period_index: p.period_index, value: p.period_index === 1 ? 0.25 : 1 })) });
    await screen.findByTestId('chart-plot');
    expect(screen.getByRole('button', { name: 'Export PNG' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await waitFor(() => expect(saved).toHaveLength(1));
    const lines = saved[0].split('\n');
    expect(lines.slice(0, 3)).toEqual(['hour,value', 'p0,1', 'p1,0.25']);
    expect(lines).toHaveLength(169);
    expect(lines.at(-1)).toBe('p167,1');
    expect(downloads).toEqual(['Wind North_p_max_pu_timeseries.csv']);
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
