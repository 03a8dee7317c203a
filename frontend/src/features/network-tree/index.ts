// The network tree.
export { NetworkTreePanel } from './NetworkTreePanel';
