import { Placeholder } from '@/components/Placeholder';

export function NetworkTreePanel() {
  return (
    <Placeholder compact title="Networks" testId="network-tree-placeholder">
      The open networks as a tree: their scenarios, component groups with counts, carriers and results, with actions to
      solve, refresh, rename, change the time axis and close.
    </Placeholder>
  );
}
