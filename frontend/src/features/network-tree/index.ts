// The network tree (Part 7.103).
export { NetworkTreePanel } from './NetworkTreePanel';
