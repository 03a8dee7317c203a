// Set up before every unit-test file. jsdom has no layout: the kit's chart
// container and time-window sliders measure themselves through
// ResizeObserver, which is given here as one that never reports.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;
