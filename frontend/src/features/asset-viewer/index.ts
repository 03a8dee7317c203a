// The asset viewer (Part 7.119).
export { AssetViewerPanel } from './AssetViewerPanel';
