// The in-place cell of one column of one component as the three hosts (the
// asset viewer, the component form and the table) show it, and the
// Inputs/Outputs switch of the viewer and the table.
import type { ValidationRule } from '@/bridge';
import { cn } from '@/lib/utils';
import { EditableCell, type CellTableMeta } from './EditableCell';
import type { AttributeColumn } from './model';

export interface AttributeCellProps {
  /** The component's row or record: id, name, coordinates and one key per attribute. */
  record: Record<string, unknown> & { id: number; name: string };
  column: AttributeColumn;
  componentType: string;
  rule: ValidationRule | null | undefined;
  dbPath: string;
  networkId: number;
  onSave(componentId: number, attributeName: string, value: unknown): Promise<void>;
  onValueChange(value: unknown): void;
  isOutput?: boolean;
  tableMeta?: CellTableMeta;
}

export function AttributeCell({ record, column, componentType, rule, dbPath, networkId, onSave, onValueChange, isOutput, tableMeta }: AttributeCellProps) {
  const value = record[column.accessorKey];
  return (
    <EditableCell
      initialValue={value}
      initialAttributeValue={value && typeof value === 'object' ? (value as never) : null}
      componentId={record.id}
      componentName={record.name}
      componentType={componentType}
      attributeName={column.accessorKey}
      dataType={column.dataType}
      validationRule={rule ?? null}
      dbPath={dbPath}
      networkId={networkId}
      onSave={(id, key, v) => onSave(id, key, v)}
      onValueChange={onValueChange}
      lat={record.latitude as number | null}
      lng={record.longitude as number | null}
      isOutput={isOutput}
      tableMeta={tableMeta}
    />
  );
}

export function InputsOutputsSwitch({ value, onChange, className }: { value: boolean; onChange(inputs: boolean): void; className?: string }) {
  return (
    <div className={cn('inline-flex rounded-md p-0.5 text-xs', className)} role="group" aria-label="Inputs or outputs">
      {[true, false].map((inputs) => (
        <button
          key={String(inputs)}
          type="button"
          aria-pressed={value === inputs}
          onClick={() => onChange(inputs)}
          className={cn('rounded px-3 py-1', value === inputs ? 'bg-background font-semibold text-primary shadow-sm' : 'text-muted-foreground')}
        >
          {inputs ? 'Inputs' : 'Outputs'}
        </button>
      ))}
    </div>
  );
}
