// Map symbology: the settings model, presets and ramps, the per-network
// settings and visibility kept by the main layout, and the dialog that edits
// them. Light on purpose (no map library): the layout loads it with the page.
export * from './settings';
export { useNetworkSymbology, type NetworkSymbology } from './useNetworkSymbology';
export { SymbologyModal, changeKindField, type SymbologyModalProps } from './SymbologyModal';
export { humaniseAttributeName } from './attributeOptions';
