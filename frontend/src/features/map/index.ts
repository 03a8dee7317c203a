// The map view. Loaded only with its tab: the layout imports this module
// dynamically, so MapLibre stays out of the first bundle.
export { MapCanvas as default, type MapCanvasProps } from './MapCanvas';
export type { MapAsset } from './MapLayerManager';
export { useGeoJsonLayers, type GeoJsonLayer } from './useGeoJsonLayers';
