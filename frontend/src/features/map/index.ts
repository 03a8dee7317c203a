// The map view. Loaded only with its tab: the layout
// imports this module dynamically, so MapLibre stays out of the first bundle.
export { MapPanel as default } from './MapPanel';
