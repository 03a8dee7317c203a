import { Placeholder } from '@/components/Placeholder';
import { useSelection } from '@/state/selection';

export function AssetViewerPanel() {
  const { selected } = useSelection();
  return (
    <Placeholder title="Asset" testId="asset-placeholder">
      The attributes of the component picked on the map or in a table, editable per scenario, with their timeseries.
      {selected && ` Picked: ${selected.name} (${selected.component_type}).`}
    </Placeholder>
  );
}
