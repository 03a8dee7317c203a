// The network tree.
export { NetworkTreePanel, REFRESH_GUARD_MS, type NetworkTreePanelProps, type SelectedComponentGroup } from './NetworkTreePanel';
export { timeAxisLabel, solveJobName, componentColor } from './treeModel';
