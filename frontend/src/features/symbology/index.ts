// Map symbology: the settings model, presets and ramps, the per-network
// settings and visibility kept by the main layout, and the dialog that edits
// them. Light on purpose (no map library): the layout loads it with the page.
import { lazy } from 'react';
export * from './settings';
export { useNetworkSymbology, type NetworkSymbology } from './useNetworkSymbology';
// The dialog (with its colour picker) loads when first opened.
export const SymbologyModal = lazy(() => import('./SymbologyModal').then((m) => ({ default: m.SymbologyModal })));
export type { SymbologyModalProps } from './SymbologyModal';
export { MAP_KINDS, humaniseAttributeName } from './attributeOptions';
