// One kind's symbology entry as MapLibre paint values: constants, or data
// expressions that the map library evaluates per feature (colours and sizes
// are never computed feature by feature in the page).
import type { ExpressionSpecification } from 'maplibre-gl';
import { getColorRampColors, type KindSymbology } from '@/features/symbology';

export type PaintValue = string | number | ExpressionSpecification;

const FALLBACK_COLOUR = '#888888';

/**
 * A data range as interpolation ends. The map library refuses stops that do
 * not rise, which would end the whole pass on a range typed as 5 to 5 (or a
 * max below the min); such a range is drawn as a step at its low end instead.
 */
export function orderedRange(low: number, high: number): [number, number] {
  if (high > low) return [low, high];
  return [low, low + Math.max(Math.abs(low) * 1e-9, 1e-9)];
}

/** The fixed colour of an entry. */
export function defaultColourOf(entry: KindSymbology): string {
  return entry.defaultColor || FALLBACK_COLOUR;
}

/**
 * The paint value of a property ("line-color", "circle-color", "text-color",
 * "line-width", "circle-radius") for one kind's entry; undefined for any other
 * property.
 */
export function buildPaintExpression(entry: KindSymbology, property: string): PaintValue | undefined {
  const isColour = property.includes('color');
  const isSize = property.includes('width') || property.includes('radius');
  if (!isColour && !isSize) return undefined;
  const attribute = isColour ? entry.colorBy : entry.sizeBy;
  const fallbackSize = property === 'line-width' ? (entry.defaultSize ?? 2) : (entry.defaultSize ?? 5);
  if (!attribute) return isColour ? defaultColourOf(entry) : fallbackSize;

  if (isColour && attribute === 'carrier') {
    const colour = defaultColourOf(entry);
    return ['case', ['has', 'carrier_color'], ['coalesce', ['get', 'carrier_color'], colour], colour];
  }

  const stops: Array<number | string> = [];
  if (isColour) {
    const [low, high] = orderedRange(entry.colorMin ?? 0, entry.colorMax ?? 100);
    let colours = getColorRampColors(entry.colorRampType, entry.colorRamp);
    if (colours.length < 2) colours = getColorRampColors('continuous', 'PuBu');
    const n = colours.length;
    colours.forEach((colour, i) => {
      const at = i === 0 ? low : i === n - 1 ? high : low + ((high - low) * i) / (n - 1);
      stops.push(at, colour);
    });
  } else {
    const [low, high] = orderedRange(entry.sizeMin ?? 0, entry.sizeMax ?? 100);
    stops.push(low, entry.minWidth ?? 1, high, entry.maxWidth ?? 10);
  }
  const fallback = isColour ? defaultColourOf(entry) : (entry.defaultSize ?? 5);
  return [
    'case',
    ['has', attribute],
    ['interpolate', ['linear'], ['to-number', ['get', attribute], 0], ...stops] as unknown as ExpressionSpecification,
    fallback,
  ] as ExpressionSpecification;
}

/** The dash pattern of a line type; undefined for a solid line. */
export function getLineDashArray(lineType: string | undefined): number[] | undefined {
  switch (lineType) {
    case 'dashed':
      return [8, 4];
    case 'dotted':
      return [2, 4];
    case 'dashdot':
      return [8, 4, 2, 4];
    default:
      return undefined;
  }
}

/** The symbol images that loaded, per map object. */
const loadedSymbols = new WeakMap<object, Set<string>>();

export function setLoadedSymbols(map: object, ids: Set<string>): void {
  loadedSymbols.set(map, ids);
}

export function getLoadedSymbols(map: object | null | undefined): Set<string> | undefined {
  return map ? loadedSymbols.get(map) : undefined;
}

const ICONS: Record<string, string> = {
  square: 'map-square',
  triangle: 'map-triangle',
  'triangle-down': 'map-triangle-down',
  'square-diagonal': 'map-square-diagonal',
};

export function getIconIdForSymbol(symbol: string | undefined, map?: object | null): string {
  const id = ICONS[symbol ?? ''] ?? 'map-circle';
  const loaded = getLoadedSymbols(map);
  if (loaded && !loaded.has(id)) {
    console.warn(`⚠️ Icon ${id} not loaded, falling back to circle`);
    return 'map-circle';
  }
  return id;
}

export function getLayerTypeForSymbol(symbol: string | undefined, map?: object | null): 'circle' | 'symbol' {
  const loaded = getLoadedSymbols(map);
  if (loaded && symbol && symbol !== 'circle' && ICONS[symbol] && getIconIdForSymbol(symbol, map) === 'map-circle') {
    console.warn(`⚠️ Symbol ${symbol} not available, using circle layer type`);
    return 'circle';
  }
  return symbol && ICONS[symbol] ? 'symbol' : 'circle';
}
