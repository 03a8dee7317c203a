import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { SeriesChart, type ChartRow } from './SeriesChart';

afterEach(cleanup);

// The widest a digit, sign or point of the 11 px tick text is drawn.
const GLYPH = 7;
// The turned title takes the band left of x = 20 (its baseline at 14, the
// letters reaching a few pixels either side).
const TITLE_RIGHT = 20;

const rows = (values: number[]): ChartRow[] =>
  values.map((value, i) => ({ period_index: i, value, hour: `2026-01-01 ${String(i).padStart(2, '0')}:00`, timestamp: i * 3600 }));

describe('SeriesChart', () => {
  it.each([
    ['fractions', [0.1, 0.25, 0.9]],
    ['hundreds of MW', [120, 480.5, 950]],
    ['thousands with decimals', [1234.56, 2500.25, 3999.99]],
    ['millions', [1_234_567.89, 2_000_000]],
    ['negative flows', [-1500.5, 800, 1200]],
  ])('the tick labels of %s stay clear of the turned axis title', (_, values) => {
    render(<SeriesChart rows={rows(values)} yLabel="MW" unit="MW" />);
    const title = screen.getByTestId('y-title');
    expect(title.textContent).toBe('MW');
    expect(Number(title.getAttribute('x'))).toBeLessThanOrEqual(14);
    for (const tick of screen.getAllByTestId('y-tick')) {
      const end = Number(tick.getAttribute('x'));
      const start = end - (tick.textContent ?? '').length * GLYPH;
      expect(start, `tick "${tick.textContent}"`).toBeGreaterThanOrEqual(TITLE_RIGHT);
    }
  });
});
