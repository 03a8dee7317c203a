// The offline base map's world at low zoom as one vector tile, made from the
// 1:110m atlas (src/features/map/base-map/ne-110m.json) as the page is
// built: the module "virtual:voltaryne-world-tile" answers it as base64 text
// (its default) and the name of its one layer (`layer`).
//
// The map's worker reads a tile as it comes, where GeoJSON data it must first
// be handed (the page copying it to the worker, coordinate by coordinate),
// then index, and then hand back: in software rendering that round cost the
// first full drawing of the map about half a second.
import { readFileSync } from 'node:fs';
import { geoJSONToTile } from '@maplibre/geojson-vt';
import { fromGeojsonVt } from '@maplibre/vt-pbf';
import { virtualModule } from './virtual-module.mjs';

/**
 * The tile's extent and simplification in its units (what the map's GeoJSON
 * sources use at 512 px tiles), and its margin beyond its edges: enough for
 * the lines' joins where they leave the tile, as drawing is clipped to it.
 * The GeoJSON sources' margin (2048 here) wrapped a quarter of the world onto
 * each side of this one tile, laid out by the map's worker for nothing.
 */
export const WORLD_TILE = { layer: 'world', extent: 8192, buffer: 256, tolerance: 1.6 };

/** The zoom-0 tile of a GeoJSON collection, as protocol-buffer bytes. */
export function worldTile(geography) {
  const tile = geoJSONToTile(geography, 0, 0, 0, {
    extent: WORLD_TILE.extent,
    buffer: WORLD_TILE.buffer,
    tolerance: WORLD_TILE.tolerance,
    maxZoom: 0,
    wrap: true,
    clip: true,
  });
  return fromGeojsonVt({ [WORLD_TILE.layer]: tile }, { version: 2, extent: WORLD_TILE.extent });
}

export function worldTilePlugin(source) {
  return virtualModule('virtual:voltaryne-world-tile', source, () => {
    const bytes = worldTile(JSON.parse(readFileSync(source, 'utf8')));
    return `export default ${JSON.stringify(Buffer.from(bytes).toString('base64'))};\nexport const layer = ${JSON.stringify(WORLD_TILE.layer)};\n`;
  });
}
