import type { Map as MapLibreMap } from 'maplibre-gl';
import { describe, expect, it } from 'vitest';
import { redrawAfterResize } from './redrawAfterResize';

// A map's events and frame loop: `resize()` fires "resize" and draws at once,
// as the map does from its resize observer; a requested frame is drawn by
// `nextFrame()`, and every drawn frame fires "render".
function fakeMap() {
  const listeners = new Map<string, Array<{ fn: () => void; once: boolean }>>();
  const fire = (type: string) => {
    const list = listeners.get(type) ?? [];
    listeners.set(type, list.filter((l) => !l.once));
    for (const l of list) l.fn();
  };
  let requested = false;
  const map = {
    on(type: string, fn: () => void) {
      listeners.set(type, [...(listeners.get(type) ?? []), { fn, once: false }]);
      return map;
    },
    once(type: string, fn: () => void) {
      listeners.set(type, [...(listeners.get(type) ?? []), { fn, once: true }]);
      return map;
    },
    triggerRepaint() {
      requested = true;
    },
  };
  const draw = () => fire('render');
  return {
    map: map as unknown as MapLibreMap,
    resize() {
      fire('resize');
      draw();
    },
    draw,
    // Draws the requested frame, if any; answers whether there was one.
    nextFrame() {
      if (!requested) return false;
      requested = false;
      draw();
      return true;
    },
  };
}

describe('redrawAfterResize', () => {
  it('draws one frame more after each resize, and none after other frames', () => {
    const fake = fakeMap();
    redrawAfterResize(fake.map);
    fake.draw();
    expect(fake.nextFrame()).toBe(false);
    for (let i = 0; i < 2; i++) {
      fake.resize();
      expect(fake.nextFrame()).toBe(true);
      expect(fake.nextFrame()).toBe(false);
    }
  });
});
