// The one function of d3-geo-projection the page uses (the package ships no
// type declarations of its own).
declare module 'd3-geo-projection' {
  import type { GeoProjection } from 'd3-geo';

  /** The object projected through `projection`'s stream: cut at the antimeridian, rings reassembled. */
  export function geoProject<T extends GeoJSON.GeoJSON>(object: T, projection: Pick<GeoProjection, 'stream'>): T;
}
