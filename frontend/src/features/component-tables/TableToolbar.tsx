// The table's toolbar: type selector, Inputs/Outputs switch, the add
// buttons, column chooser, delete, recolour, filter and paging.
import type { Table } from '@tanstack/react-table';
import { CheckSquare, ChevronLeft, ChevronRight, Eye, Filter, Palette, Plus, Square, Trash2, X } from 'lucide-react';
import { Fragment } from 'react';
import { Button, Combobox, IconButton, Input, Popover, PopoverContent, PopoverTrigger, Select, SelectContent, SelectItem, SelectTrigger } from '@/components/ui';
import { InputsOutputsSwitch, type AttributeColumn } from '@/features/attributes';
import { cn } from '@/lib/utils';
import { TABLE_TYPES, type Row, type TableType } from './rows';

export interface TableToolbarProps {
  type: TableType;
  onTypeChange(type: TableType): void;
  showInputs: boolean;
  onShowInputs(value: boolean): void;
  table: Table<Row>;
  selectedCount: number;
  globalFilter: string;
  onAddCarrier(): void;
  onAddConstraint(): void;
  onAddComponent?: () => void;
  onDelete(): void;
  onRecolour(): void;
}

export function TableToolbar({
  type,
  onTypeChange,
  showInputs,
  onShowInputs,
  table,
  selectedCount,
  globalFilter,
  onAddCarrier,
  onAddConstraint,
  onAddComponent,
  onDelete,
  onRecolour,
}: TableToolbarProps) {
  const label = TABLE_TYPES.find((t) => t.value === type)?.label;
  const groups = [...new Set(TABLE_TYPES.map((t) => t.group))];
  const hideable = table.getAllLeafColumns().filter((c) => c.getCanHide());
  const page = table.getState().pagination.pageIndex + 1;
  const pages = Math.max(1, table.getPageCount());
  const shown = table.getFilteredRowModel().rows.length;
  const total = table.getCoreRowModel().rows.length;

  return (
    <div className="flex flex-wrap items-center gap-2 border-b px-2 py-1.5" data-testid="table-toolbar">
      <Select value={type} onValueChange={(v) => onTypeChange(v as TableType)} className="w-[200px]">
        <SelectTrigger aria-label="Table type">{label ?? 'Select component type'}</SelectTrigger>
        <SelectContent>
          {groups.map((g) => (
            <Fragment key={g}>
              <div className="px-2 pb-0.5 pt-1.5 text-[10px] font-semibold uppercase text-muted-foreground">{g}</div>
              {TABLE_TYPES.filter((t) => t.group === g).map((t) => (
                <SelectItem key={t.value} value={t.value}>
                  {t.label}
                </SelectItem>
              ))}
            </Fragment>
          ))}
        </SelectContent>
      </Select>
      {type !== 'carrier' && type !== 'constraint' && (
        <InputsOutputsSwitch value={showInputs} onChange={onShowInputs} className="border" />
      )}
      <div className="ml-auto flex items-center gap-1">
        {type === 'carrier' && (
          <Button size="sm" variant="outline" onClick={onAddCarrier}>
            <Plus /> Add new carrier
          </Button>
        )}
        {type === 'constraint' && (
          <Button size="sm" variant="outline" onClick={onAddConstraint}>
            <Plus /> Add new constraint
          </Button>
        )}
        {onAddComponent && (
          <Button size="sm" variant="outline" onClick={onAddComponent}>
            <Plus /> Add new {TABLE_TYPES.find((t) => t.value === type)?.label.replace(/(es|s)$/, '').toLowerCase() ?? 'component'}
          </Button>
        )}
        <Combobox
          value={null}
          width={36}
          keepOpen
          triggerIcon={<Eye className="h-4 w-4" />}
          selectedItemRenderer={() => <span className="sr-only">View</span>}
          placeholder="View"
          options={hideable.map((c) => {
            const meta = c.columnDef.meta as AttributeColumn | undefined;
            return {
              value: c.id,
              label: meta?.header ?? c.id,
              icon: c.getIsVisible() ? <CheckSquare className="h-4 w-4" /> : <Square className="h-4 w-4" />,
            };
          })}
          onChange={(v) => table.getColumn(String(Array.isArray(v) ? v[0] : v))?.toggleVisibility()}
        />
        <IconButton
          label={`Delete selected components (${selectedCount} selected)`}
          disabled={selectedCount === 0}
          onClick={onDelete}
          className={cn(selectedCount > 0 && 'text-[#ef4444]')}
        >
          <Trash2 />
        </IconButton>
        {type === 'carrier' && (
          <IconButton label="Generate complementary colors for all carriers" onClick={onRecolour}>
            <Palette />
          </IconButton>
        )}
        <Popover>
          <PopoverTrigger asChild>
            <IconButton label="Filter components" active={globalFilter !== ''}>
              <Filter />
            </IconButton>
          </PopoverTrigger>
          <PopoverContent className="w-[300px] space-y-2 p-3">
            <div className="text-sm font-semibold">Filter Components</div>
            <Input autoFocus placeholder="Type to filter..." value={globalFilter} onChange={(e) => table.setGlobalFilter(e.target.value)} />
            {globalFilter !== '' && (
              <div className="flex items-center justify-between text-xs text-muted-foreground">
                <span>
                  {shown} of {total} components
                </span>
                <Button size="sm" variant="ghost" className="h-6 px-1" onClick={() => table.setGlobalFilter('')}>
                  <X className="h-3 w-3" />
                </Button>
              </div>
            )}
          </PopoverContent>
        </Popover>
        <IconButton label="Previous page" disabled={!table.getCanPreviousPage()} onClick={() => table.previousPage()}>
          <ChevronLeft />
        </IconButton>
        <span className="font-mono text-xs" data-testid="page-indicator">
          {page} of {pages}
        </span>
        <IconButton label="Next page" disabled={!table.getCanNextPage()} onClick={() => table.nextPage()}>
          <ChevronRight />
        </IconButton>
      </div>
    </div>
  );
}
