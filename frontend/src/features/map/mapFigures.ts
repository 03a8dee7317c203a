// Figures for the benchmarks and the end-to-end tests, kept on the window
// (`window.__voltaryneMap`): the map, what is drawn on it, whether the base
// map is offline, its style, and the symbology passes with the last one's
// time.
const holder = () => window as unknown as { __voltaryneMap?: Record<string, unknown> };

/** Merges figures into what the window holds. */
export function recordMapFigures(figures: Record<string, unknown>): void {
  const w = holder();
  w.__voltaryneMap = { ...w.__voltaryneMap, ...figures };
}

/** Counts a finished symbology pass and keeps its time. */
export function recordSymbologyPass(ms: number): void {
  const passes = (holder().__voltaryneMap?.symbologyPasses as number | undefined) ?? 0;
  recordMapFigures({ lastSymbologyMs: ms, symbologyPasses: passes + 1 });
}
