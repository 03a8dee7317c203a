import { describe, expect, it } from 'vitest';
import { columnWindow } from './columnWindow';

describe('columns in sight', () => {
  const sizes = [36, 180, 140, 140, 140, 140, 140, 140, 140, 140];

  it.each([
    [0, 500, 0, 6, 0, 420],
    [700, 300, 3, 9, 356, 0],
    [0, 5000, 0, 9, 0, 0],
  ])('scrolled to %d in a view of %d px draws columns %d to %d with spacers %d and %d', (left, width, from, to, before, after) => {
    expect(columnWindow(sizes, left, width)).toEqual({ from, to, before, after });
  });

  it('draws nothing without columns', () => {
    expect(columnWindow([], 0, 800)).toEqual({ from: 0, to: -1, before: 0, after: 0 });
  });
});
