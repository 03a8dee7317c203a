// The offline base map's world tile (scripts/world-tile.mjs), as the page and
// the map's workers answer it under its own protocol.
import worldTile from 'virtual:voltaryne-world-tile';

export const WORLD_TILE_PROTOCOL = 'voltaryne-world';

/** The tile's bytes from their base64 text. */
export function decodeWorldTile(base64: string): Uint8Array {
  const text = atob(base64);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return bytes;
}

/**
 * Script run in each map worker after the library's own code: the worker
 * answers the world tile's address itself (the library asks a worker's own
 * protocols before the page's), each time with a copy, as the answer's
 * buffer is handed on.
 */
export function workerWorldTileScript(): string {
  return `;(() => {
  if (typeof self.addProtocol !== 'function') return;
  const bytes = (${decodeWorldTile.toString()})(${JSON.stringify(worldTile)});
  self.addProtocol(${JSON.stringify(WORLD_TILE_PROTOCOL)}, async () => ({ data: bytes.slice().buffer }));
})();
`;
}
