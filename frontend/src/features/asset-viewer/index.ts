// The asset viewer.
export { AssetViewerPanel } from './AssetViewerPanel';
