// The network tree.
export { NetworkTreePanel, type NetworkTreePanelProps, type SelectedComponentGroup } from './NetworkTreePanel';
export { timeAxisLabel, solveJobName, componentColor } from './treeModel';
