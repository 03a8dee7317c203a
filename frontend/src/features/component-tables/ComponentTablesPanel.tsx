// The centre area's "table" tab: the editable grid of the current network.
import { DatabaseTable } from './DatabaseTable';

export function ComponentTablesPanel({ componentType, onComponentTypeChange }: { componentType: string; onComponentTypeChange?(type: string): void }) {
  return <DatabaseTable componentType={componentType} onComponentTypeChange={onComponentTypeChange} />;
}
