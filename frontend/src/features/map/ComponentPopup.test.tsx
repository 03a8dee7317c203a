import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { ComponentPopup } from './ComponentPopup';
import type { MapAsset } from './MapLayerManager';

let fake: FakeBridge;
const asset: MapAsset = { id: 7, name: 'North', component_type: 'GENERATOR', network_id: 1, latitude: 0, longitude: 0, properties: {} };
const hour = (i: number) => `2030-01-${String(1 + Math.floor(i / 24)).padStart(2, '0')} ${String(i % 24).padStart(2, '0')}:00`;

function withPeriods(n: number) {
  fake.handle('get_network_time_periods', () => Array.from({ length: n }, (_, i) => ({ timestamp: i * 3600, period_index: i, formatted_time: hour(i) })));
  // The value at each period is its index: the chart's bounds tell which periods it shows.
  fake.handle('get_timeseries_attribute', () => Array.from({ length: n }, (_, i) => ({ timestamp: i * 3600, period_index: i, value: i })));
}

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_validation_rules', () => []);
  fake.handle('get_component_with_attributes_scenario_aware_single', () => ({
    component: { id: 7, network_id: 1, component_type: 'GENERATOR' as const, name: 'North', latitude: 0, longitude: 0, carrier_id: null, bus_id: null, bus0_id: null, bus1_id: null },
    attributes: { p_max_pu: { TimeseriesLazy: { length: 100, data_type: 'float', unit: null } } },
  }));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const caption = () => screen.getByTestId('popup-time-range-caption').textContent;
// The last and first period the chart is given.
const bounds = () => {
  const chart = screen.getByTestId('popup-chart');
  return [Number(chart.dataset.lastPeriod), Number(chart.dataset.firstPeriod)];
};
const thumbs = () => screen.getAllByRole('slider');
/** Presses a key on a thumb (focused first: a thumb's keys move the focused one) as many times as asked. */
function push(thumb: number, key: string, times: number) {
  const target = thumbs()[thumb];
  fireEvent.focus(target);
  for (let i = 0; i < times; i++) fireEvent.keyDown(target, { key });
}

describe('ComponentPopup time range', () => {
  it('shows the first 48 periods, and on release the points from the first thumb up to the second', async () => {
    withPeriods(100);
    render(<ComponentPopup asset={asset} visible dbPath="/tmp/n.db" scenarioId={null} />);
    await waitFor(() => expect(caption()).toBe(`${hour(0)} → ${hour(47)}`));
    expect(bounds()).toEqual([47, 0]);
    expect(screen.getByTestId('popup-time-range').textContent).toContain(hour(99));

    // End takes the second thumb to the last point: it is in the window.
    fireEvent.keyDown(thumbs()[1], { key: 'End' });
    await waitFor(() => expect(bounds()).toEqual([99, 0]));
    expect(caption()).toBe(`${hour(0)} → ${hour(99)}`);

    // The first thumb pushed as far as it goes stops 24 points before the second.
    push(0, 'ArrowRight', 100);
    await waitFor(() => expect(caption()).toBe(`${hour(76)} → ${hour(99)}`));
    expect(bounds()).toEqual([99, 76]);

    // Home takes the first thumb back; the second pulled back as far as it goes leaves 24 points.
    fireEvent.keyDown(thumbs()[0], { key: 'Home' });
    push(1, 'ArrowLeft', 100);
    await waitFor(() => expect(caption()).toBe(`${hour(0)} → ${hour(23)}`));
    expect(bounds()).toEqual([23, 0]);
  });

  it('over fewer points than the least window, the window holds all of them', async () => {
    withPeriods(10);
    render(<ComponentPopup asset={asset} visible dbPath="/tmp/n.db" scenarioId={null} />);
    await waitFor(() => expect(caption()).toBe(`${hour(0)} → ${hour(9)}`));
    push(0, 'ArrowRight', 5);
    push(1, 'ArrowLeft', 5);
    await waitFor(() => expect(bounds()).toEqual([9, 0]));
    expect(caption()).toBe(`${hour(0)} → ${hour(9)}`);
  });
});
