// The dialogs that act on whole networks: creating a network database,
// copying a network onto another time axis, and a network's settings.
export { CreateNetworkModal, type CreateOutcome } from './CreateNetworkModal';
export { createNetworkFile } from './createNetwork';
export { TimeAxisDialog } from './TimeAxisDialog';
export { NetworkConfigPanel, type NetworkConfigPanelProps } from './NetworkConfigPanel';
