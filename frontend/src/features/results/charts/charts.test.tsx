import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { SingleYearBarChart, singleYearCsv, stackRadius, StackedBarChart } from './BarCharts';
import { drawnDispatchRows, StackedDispatchChart } from './StackedDispatchChart';
import type { ChartSeries } from './series';

// The PNG rendering needs a real layout engine; here it answers a tiny image.
const toPng = vi.hoisted(() => vi.fn());
vi.mock('html-to-image', () => ({ toPng }));

let fake: FakeBridge;
let alerts: string[];
let written: Array<{ cmd: string; args: unknown }>;
// The window's save dialog: what it answers for a .csv and a .png.
let saveAnswers: Record<'csv' | 'png', string | null>;
/** The names proposed to the save dialog for one kind of file. */
const saves = (ext: 'csv' | 'png') =>
  fake
    .calls('plugin:dialog|save')
    .map((c) => (c.args.options as { defaultPath: string }).defaultPath)
    .filter((name) => name.endsWith(`.${ext}`));

beforeEach(() => {
  fake = installFakeBridge({ kind: 'webkit' });
  saveAnswers = { csv: null, png: null };
  fake.handlePlugin('plugin:dialog|save', ({ options }) => saveAnswers[(options as { defaultPath: string }).defaultPath.endsWith('.png') ? 'png' : 'csv']);
  alerts = [];
  written = [];
  vi.spyOn(window, 'alert').mockImplementation((m) => alerts.push(String(m)));
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'warn').mockImplementation(() => {});
  toPng.mockReset().mockResolvedValue('data:image/png;base64,iVBORw0K');
  fake.handle('write_binary_file', (args) => {
    written.push({ cmd: 'write_binary_file', args });
    return null;
  });
  fake.handle('write_text_file', (args) => {
    written.push({ cmd: 'write_text_file', args });
    return null;
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

const gas: ChartSeries = { key: 'gas', label: 'gas', color: '#e67e22' };
const wind: ChartSeries = { key: 'wind', label: 'wind', color: '#3498db' };
const unmet: ChartSeries = { key: 'Unmet Load', label: 'Unmet Load ⚠️', color: '#FF0000', fillOpacity: 0.9, strokeWidth: 2 };
const demand: ChartSeries = { key: 'total_demand', label: 'Total Demand', color: '#000000', strokeWidth: 2 };
const rows = [
  { hour: 'h0', gas: 10, wind: 5, 'Unmet Load': 0, total_demand: 15 },
  { hour: 'h1', gas: 12, wind: 0, 'Unmet Load': 3, total_demand: 0 },
  { hour: 'h2', gas: 8, wind: 7, 'Unmet Load': 0, total_demand: 15 },
];

describe('stacked dispatch', () => {
  it('breaks a visible line where its value is 0 and keeps the areas whole', () => {
    const drawn = drawnDispatchRows(rows, [demand], 1000);
    expect(drawn.map((r) => 'total_demand' in r)).toEqual([true, false, true]);
    expect(drawn[1].gas).toBe(12);
    // The data handed in stays as it was (its CSV holds every value).
    expect(rows[1].total_demand).toBe(0);
  });

  it('a legend chip hides a shown series and shows a hidden one; a hidden chip is faded', () => {
    const toggle = vi.fn();
    const { rerender } = render(
      <StackedDispatchChart data={rows} series={[gas, wind, unmet]} lineSeries={[demand]} xAxisKey="hour" onLegendToggle={toggle} />,
    );
    const chip = screen.getByTestId('legend-Unmet Load');
    expect(chip.textContent).toBe('Unmet Load ⚠️');
    fireEvent.click(chip);
    expect(toggle).toHaveBeenLastCalledWith('Unmet Load', true);
    rerender(
      <StackedDispatchChart
        data={rows}
        series={[gas, wind]}
        allSeries={[gas, wind, unmet]}
        lineSeries={[demand]}
        xAxisKey="hour"
        onLegendToggle={toggle}
        hiddenSeries={new Set(['Unmet Load', 'total_demand'])}
      />,
    );
    fireEvent.click(screen.getByTestId('legend-total_demand'));
    expect(toggle).toHaveBeenLastCalledWith('total_demand', false);
    expect(screen.getByTestId('legend-Unmet Load').className).toContain('opacity-50');
    expect(screen.getByTestId('legend-gas').textContent).toBe('Gas');
  });

  it('its CSV holds every row of the visible areas, and its PNG the plot at twice its size on white', async () => {
    saveAnswers.csv = '/out/chart.csv';
    saveAnswers.png = '/out/chart.png';
    render(
      <StackedDispatchChart
        data={rows}
        series={[gas, wind, unmet]}
        lineSeries={[demand]}
        xAxisKey="hour"
        hiddenSeries={new Set(['wind'])}
        maxDataPoints={2}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await waitFor(() => expect(written).toHaveLength(1));
    expect(written[0].args).toEqual({ path: '/out/chart.csv', content: 'hour,gas,Unmet Load\nh0,10,0\nh1,12,3\nh2,8,0' });
    expect(saves('csv')).toEqual(['chart.csv']);

    fireEvent.click(screen.getByRole('button', { name: 'Export PNG' }));
    await waitFor(() => expect(written).toHaveLength(2));
    expect(toPng).toHaveBeenCalledWith(screen.getByTestId('chart-plot'), expect.objectContaining({ pixelRatio: 2, quality: 1, backgroundColor: '#ffffff' }));
    // The base64 of the image, decoded: the PNG signature's first bytes.
    expect(written[1]).toEqual({ cmd: 'write_binary_file', args: { path: '/out/chart.png', data: [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a] } });
    expect(alerts).toEqual([]);
  });

  it('without data: the empty state, and no export to make', async () => {
    render(<StackedDispatchChart data={[]} series={[gas]} xAxisKey="hour" />);
    expect(screen.getByText('No data available')).toBeTruthy();
    expect(screen.getByText('Select data to display a chart')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    fireEvent.click(screen.getByRole('button', { name: 'Export PNG' }));
    await waitFor(() => expect(alerts).toEqual(['No data to export', 'Chart reference not found. Please try again.']));
    expect(saves('csv')).toHaveLength(0);
  });
});

describe('bar charts', () => {
  it.each([
    [0, 1, [0, 0, 4, 4]],
    [0, 3, [0, 0, 4, 4]],
    [1, 3, [0, 0, 0, 0]],
    [2, 3, [4, 4, 0, 0]],
  ])('series %i of %i in a stack has the corners %j', (i, n, radius) => expect(stackRadius(i, n)).toEqual(radius));

  it('a single-year CSV quotes a colour holding commas', () => {
    expect(singleYearCsv([{ category: 'Wind', value: 1.5, color: 'hsl(137.5, 70%, 50%)' }])).toBe('Category,Value,Color\nWind,1.5,"hsl(137.5, 70%, 50%)"');
  });

  it('a stacked bar CSV holds the category and every series, hidden or not', async () => {
    saveAnswers.csv = '/out/bar-chart.csv';
    const data = [
      { category: '2030', gas: 1, wind: 2 },
      { category: '2040', gas: 3, wind: 4 },
    ];
    render(<StackedBarChart data={data} series={[gas, wind]} xAxisKey="category" yAxisLabel="Energy (GWh)" />);
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    await waitFor(() => expect(written).toHaveLength(1));
    expect(written[0].args).toEqual({ path: '/out/bar-chart.csv', content: 'category,gas,wind\n2030,1,2\n2040,3,4' });
    expect(saves('csv')).toEqual(['bar-chart.csv']);
  });

  it('a cancelled save dialog writes nothing and says nothing; a failed write says so', async () => {
    const items = [{ category: 'Wind', value: 2, color: '#3498db' }];
    saveAnswers.csv = null;
    saveAnswers.png = null;
    render(<SingleYearBarChart data={items} yAxisLabel="Capacity (MW)" />);
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    fireEvent.click(screen.getByRole('button', { name: 'Export PNG' }));
    await waitFor(() => expect(saves('png')).toHaveLength(1));
    await waitFor(() => expect(saves('csv')).toHaveLength(1));
    expect(toPng).not.toHaveBeenCalled();
    expect(written).toEqual([]);
    expect(alerts).toEqual([]);

    saveAnswers.csv = '/read-only/bar-chart.csv';
    saveAnswers.png = '/out/bar-chart.png';
    fake.handle('write_text_file', () => {
      throw 'Permission denied';
    });
    toPng.mockRejectedValue(new Error('tainted canvas'));
    fireEvent.click(screen.getByRole('button', { name: 'Export CSV' }));
    fireEvent.click(screen.getByRole('button', { name: 'Export PNG' }));
    await waitFor(() => expect(alerts).toHaveLength(2));
    expect([...alerts].sort()).toEqual(['Failed to save CSV. Please try again.', 'Failed to save chart as image. Please try again.']);
  });
});
