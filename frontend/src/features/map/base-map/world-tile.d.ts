// The 1:110m world as one vector tile (scripts/world-tile.mjs makes it as the page is built).
declare module 'virtual:voltaryne-world-tile' {
  /** The tile's bytes, base64. */
  const base64: string;
  export default base64;
  /** The name of the tile's one layer. */
  export const layer: string;
}

// The map library's worker code as a classic script (scripts/map-worker.mjs makes it as the page is built).
declare module 'virtual:voltaryne-map-worker' {
  const code: string;
  export default code;
}
