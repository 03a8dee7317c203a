import type { Plugin } from 'vite';

export declare const WORLD_TILE: { layer: string; extent: number; buffer: number; tolerance: number };
export declare function worldTile(geography: GeoJSON.FeatureCollection): Uint8Array;
export declare function worldTilePlugin(source: string): Plugin;
