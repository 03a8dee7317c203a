// Set up before every unit-test file.
import { configure } from '@testing-library/react';

// findBy and waitFor wait for an event, not for a clock: the limit only ends
// a test that would never pass, so it is generous enough for a loaded
// two-core machine (where a lazily loaded view can take seconds to compile).
configure({ asyncUtilTimeout: 20_000 });

// jsdom has no layout: the kit's chart container and time-window sliders
// measure themselves through ResizeObserver, which is given here as one that
// never reports.
globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;
