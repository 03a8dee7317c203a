import { describe, expect, it } from 'vitest';
import { chartCsv, csvTable, reducePoints } from './chart-data';

const rows = (n: number) => Array.from({ length: n }, (_, i) => i);

describe('reducePoints', () => {
  it.each([
    [1000, 1000, 999],
    [2500, 834, 2499],
    [2501, 835, 2500],
    [10, 10, 9],
  ])('%i rows draw %i points, the last one %i', (n, points, last) => {
    const out = reducePoints(rows(n));
    expect(out).toHaveLength(points);
    expect(out.at(-1)).toBe(last);
    expect(out[0]).toBe(0);
  });
  it('2501 rows: every third row from the first, then the last', () => {
    expect(reducePoints(rows(2501)).slice(0, 3)).toEqual([0, 3, 6]);
  });
});

describe('chartCsv', () => {
  it('quotes what needs it and writes the rest bare', () => {
    const csv = chartCsv(
      [
        { t: '2026-01-01 00:00', wind: 1.5, note: 'say "hi", twice' },
        { t: '2026-01-01 01:00', wind: 0, note: 'plain' },
      ],
      't',
      ['wind', 'note'],
    );
    expect(csv).toBe('t,wind,note\n2026-01-01 00:00,1.5,"say ""hi"", twice"\n2026-01-01 01:00,0,plain');
  });
});

describe('CSV text a spreadsheet would run', () => {
  it.each([
    ['=HYPERLINK("http://x","y")', `"'=HYPERLINK(""http://x"",""y"")"`],
    ['+1+2', "'+1+2"],
    ['-2+3', "'-2+3"],
    ['@SUM(A1)', "'@SUM(A1)"],
    ['\tcmd', "'\tcmd"],
    ['gas', 'gas'],
    ['hsl(137.5, 70%, 50%)', '"hsl(137.5, 70%, 50%)"'],
  ])('the text %j is written %s', (text, field) => {
    expect(csvTable(['name'], [[text]])).toBe(`name\n${field}`);
  });

  it('numbers, negative ones too, stay numbers; a guarded header stays a header', () => {
    expect(chartCsv([{ '=cmd': -3.5, t: 'x' }], 't', ['=cmd'])).toBe("t,'=cmd\nx,-3.5");
  });
});
