import { describe, expect, it, vi } from 'vitest';
import worldTile from 'virtual:voltaryne-world-tile';
import { decodeWorldTile, WORLD_TILE_PROTOCOL, workerWorldTileScript } from './worldTile';

describe("the map workers' own answer for the world tile", () => {
  it('registers the protocol in the worker and answers a fresh copy of the tile each time', async () => {
    const addProtocol = vi.fn();
    // Run as the worker runs it: a script after the library's own, with `self` its global.
    new Function('self', workerWorldTileScript())({ addProtocol });
    expect(addProtocol).toHaveBeenCalledTimes(1);
    const [protocol, load] = addProtocol.mock.calls[0] as [string, () => Promise<{ data: ArrayBuffer }>];
    expect(protocol).toBe(WORLD_TILE_PROTOCOL);
    const first = await load();
    const second = await load();
    expect(new Uint8Array(first.data)).toEqual(decodeWorldTile(worldTile));
    expect(first.data.byteLength).toBeGreaterThan(1000);
    // Handed over to the library, a buffer is no longer the worker's: each answer is its own.
    expect(second.data).not.toBe(first.data);
  });

  it('leaves a worker without the library (no addProtocol) as it is', () => {
    expect(() => new Function('self', workerWorldTileScript())({})).not.toThrow();
  });
});
