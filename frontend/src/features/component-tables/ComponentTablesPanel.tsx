import { Placeholder } from '@/components/Placeholder';

export function ComponentTablesPanel({ componentType }: { componentType: string }) {
  return (
    <Placeholder title="Table" testId="table-placeholder">
      Editable tables of the current network's components by type (now: {componentType}) and of its carriers, with
      sorting, filters, column choice and the attribute values of the current scenario.
    </Placeholder>
  );
}
