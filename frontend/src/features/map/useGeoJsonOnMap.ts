// A network's GeoJSON layers drawn on the map, under the network's own
// layers, half transparent: a circle, line or fill layer by the first
// feature's geometry. Drawn anew when the layers are read again or the map
// takes a new style; shown or hidden with the legend's GeoJSON row.
import type { LayerSpecification, Map as MapLibreMap } from 'maplibre-gl';
import { useEffect, useRef, type RefObject } from 'react';
import { useGeoJsonLayers } from './useGeoJsonLayers';

const visibilityOf = (visible: boolean) => (visible ? 'visible' : 'none');

export function useGeoJsonOnMap(
  mapRef: RefObject<MapLibreMap | null>,
  mapGeneration: number,
  dbPath: string | null,
  networkId: number | null,
  visible: boolean,
): void {
  const geoLayers = useGeoJsonLayers(dbPath, networkId);
  // Read as the layers are drawn; a change of it alone only flips them (below).
  const visibleNow = useRef(visible);
  visibleNow.current = visible;

  useEffect(() => {
    const map = mapRef.current;
    if (!map || mapGeneration === 0) return;
    const added: number[] = [];
    for (const layer of geoLayers) {
      const source = `geojson-source-${layer.id}`;
      const id = `geojson-layer-${layer.id}`;
      try {
        if (map.getLayer(id)) map.removeLayer(id);
        if (map.getSource(source)) map.removeSource(source);
        map.addSource(source, { type: 'geojson', data: layer.data });
        const first = firstGeometryType(layer.data);
        const spec: LayerSpecification =
          first === 'Point' || first === 'MultiPoint'
            ? { id, type: 'circle', source, paint: { 'circle-color': '#3B82F6', 'circle-radius': 6, 'circle-stroke-color': '#ffffff', 'circle-stroke-width': 2, 'circle-opacity': 0.5 } }
            : first === 'LineString' || first === 'MultiLineString'
              ? { id, type: 'line', source, paint: { 'line-color': '#3B82F6', 'line-width': 2, 'line-opacity': 0.5 } }
              : { id, type: 'fill', source, paint: { 'fill-color': '#3B82F6', 'fill-opacity': 0.5, 'fill-outline-color': '#ffffff' } };
        const before = map.getStyle().layers.find((l) => l.id.startsWith('network-'))?.id;
        map.addLayer(spec, before);
        map.setLayoutProperty(id, 'visibility', visibilityOf(visibleNow.current));
        added.push(layer.id);
      } catch (error) {
        console.error(`Failed to add GeoJSON layer ${layer.name}`, error);
      }
    }
    // Taken off the map they were drawn on (a map already removed refuses quietly).
    return () => {
      for (const id of added) {
        try {
          if (map.getLayer(`geojson-layer-${id}`)) map.removeLayer(`geojson-layer-${id}`);
          if (map.getSource(`geojson-source-${id}`)) map.removeSource(`geojson-source-${id}`);
        } catch {
          // the map is gone
        }
      }
    };
  }, [mapRef, geoLayers, mapGeneration]);

  useEffect(() => {
    const map = mapRef.current;
    if (!map) return;
    for (const layer of geoLayers) {
      const id = `geojson-layer-${layer.id}`;
      if (map.getLayer(id)) map.setLayoutProperty(id, 'visibility', visibilityOf(visible));
    }
  }, [mapRef, visible, geoLayers]);
}

function firstGeometryType(data: GeoJSON.GeoJSON): string | undefined {
  if (data.type === 'FeatureCollection') return data.features[0]?.geometry?.type;
  if (data.type === 'Feature') return data.geometry?.type;
  return data.type;
}
