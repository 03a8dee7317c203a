// The table view: one kind of record of the current network (the
// components of one type, the constraints or the carriers) as an editable
// grid. Every input cell is written at once; a failed write shows its reason
// in the cell and puts back the stored value. Rows can be selected, deleted,
// sorted, filtered and paged; what the user set up per type survives
// switching types and tabs.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import {
  flexRender,
  getCoreRowModel,
  getFilteredRowModel,
  getPaginationRowModel,
  getSortedRowModel,
  useReactTable,
  type ColumnDef,
  type PaginationState,
  type RowSelectionState,
  type SortingState,
  type VisibilityState,
} from '@tanstack/react-table';
import { AlertTriangle, ArrowUpDown, Database, Loader2 } from 'lucide-react';
import { memo, useCallback, useEffect, useMemo, useState } from 'react';
import { command, confirm, errorMessage, isPhysicalKey } from '@/bridge';
import { Combobox, useTableState, type TableState, type TableStateStore } from '@/components/ui';
import {
  AttributeCell,
  isIdKey,
  parseDescriptionOptions,
  rulesByName,
  saveComponentField,
  ScenarioCountsProvider,
  type AttributeColumn,
  type ConstraintInitialData,
} from '@/features/attributes';
import { ComponentForm } from '@/features/component-form';
import { ConstraintEditor } from '@/features/constraint-editor';
import { useCurrentScenario, useNetworkManager } from '@/features/network-manager';
import { announceNetworkChange, queryKeys } from '@/lib/query';
import { cn } from '@/lib/utils';
import { useSelection, type SelectionState } from '@/state/selection';
import { CarrierColorCell, CarrierDialog } from './CarrierCells';
import { columnWindow, useHorizontalView } from './columnWindow';
import { deleteComponentsWithConfirmation } from '@/features/component-deletion';
import { loadTableData, type TableData } from './loadTable';
import { carrierColours, carrierColumns, carrierField, componentColumns, isTableType, pluralOf, usageList, type Row, type TableType } from './rows';
import { TableToolbar } from './TableToolbar';

export interface DatabaseTableProps {
  componentType?: string;
  onComponentTypeChange?(type: string): void;
}

const PINNED = { left: ['select', 'name'] };

/** The place of a pinned column: held at its offset from the left while the rest scroll under it. */
const pinnedStyle = (width: number, left: number) => ({ width, left, position: 'sticky' as const });

export function DatabaseTable({ componentType = 'bus', onComponentTypeChange }: DatabaseTableProps) {
  const { currentNetwork } = useNetworkManager();
  const [type, setType] = useState<TableType>(isTableType(componentType) ? componentType : 'bus');
  const { getTableState, updateTableState } = useTableState();
  const scenarioId = useCurrentScenario().current?.id ?? null;
  const { select } = useSelection();
  const dbPath = currentNetwork?.dbPath ?? null;
  const networkId = currentNetwork?.networkInfo.id ?? null;
  // The grid is drawn again only when its own inputs change: not when the
  // table-state store, the selection or an unrelated part of the network
  // manager changes (a page of cells is expensive to draw).
  const saved = useMemo(() => getTableState(type), [type]); // eslint-disable-line react-hooks/exhaustive-deps
  const onTypeChange = useCallback(
    (t: TableType) => {
      setType(t);
      onComponentTypeChange?.(t);
    },
    [onComponentTypeChange],
  );

  if (!dbPath || networkId === null) {
    return (
      <div data-testid="table-no-network" className="flex h-full flex-col items-center justify-center gap-2 text-muted-foreground">
        <Database className="h-10 w-10 opacity-40" />
        <div className="text-base font-medium text-foreground">No Network Selected</div>
        <div className="text-sm">Select a network from the tree to view and edit component data</div>
      </div>
    );
  }
  return (
    <TableView
      key={type}
      type={type}
      dbPath={dbPath}
      networkId={networkId}
      networkKey={currentNetwork?.key ?? ''}
      scenarioId={scenarioId}
      saved={saved}
      updateTableState={updateTableState}
      select={select}
      onTypeChange={onTypeChange}
    />
  );
}

interface TableViewProps {
  type: TableType;
  dbPath: string;
  networkId: number;
  networkKey: string;
  scenarioId: number | null;
  saved: TableState;
  updateTableState: TableStateStore['updateTableState'];
  select: SelectionState['select'];
  onTypeChange(type: TableType): void;
}

const TableView = memo(function TableView({
  type,
  dbPath,
  networkId,
  networkKey,
  scenarioId,
  saved,
  updateTableState,
  select,
  onTypeChange,
}: TableViewProps) {
  const queryClient = useQueryClient();
  const [scroller, setScroller] = useState<HTMLDivElement | null>(null);
  const view = useHorizontalView(scroller);

  const [sorting, setSorting] = useState<SortingState>(saved.sorting);
  const [globalFilter, setGlobalFilter] = useState(saved.globalFilter);
  const [pagination, setPagination] = useState<PaginationState>(saved.pagination);
  const [columnVisibility, setColumnVisibility] = useState<VisibilityState>(saved.columnVisibility);
  const [showInputs, setShowInputs] = useState(saved.showInputs);
  const [rowSelection, setRowSelection] = useState<RowSelectionState>({});
  const [carrierDialog, setCarrierDialog] = useState(false);
  const [constraintEdit, setConstraintEdit] = useState<{ id: number | null; initial: ConstraintInitialData | null } | null>(null);
  const [formOpen, setFormOpen] = useState(false);

  useEffect(() => {
    updateTableState(type, { sorting, columnFilters: [], globalFilter, pagination, showInputs, columnVisibility });
    // The store is written on every change of the view state.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [type, sorting, globalFilter, pagination, showInputs, columnVisibility]);

  const key = useMemo(() => queryKeys.networkData(dbPath, networkId, 'table', type, scenarioId), [dbPath, networkId, type, scenarioId]);
  const query = useQuery({ queryKey: key, queryFn: () => loadTableData(queryClient, type, dbPath, networkId, scenarioId), staleTime: 0 });
  const data = query.data;
  // After a change made here (rows deleted, a component, carrier or
  // constraint added, carriers recoloured) every view of the network reads
  // it again, this table included.
  const reload = useCallback(() => {
    setRowSelection({});
    announceNetworkChange({ dbPath, networkId });
  }, [dbPath, networkId]);

  const updateSingleCell = useCallback(
    (componentId: number, field: string, value: unknown) =>
      queryClient.setQueryData<TableData>(key, (old) =>
        old ? { ...old, rows: old.rows.map((r) => (r.id === componentId ? { ...r, [field]: value } : r)) } : old,
      ),
    // The key is rebuilt each render from the same parts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [queryClient, dbPath, networkId, type, scenarioId],
  );

  const rules = useMemo(() => rulesByName(data?.rules ?? []), [data]);

  const saveCell = useCallback(
    async (componentId: number, field: string, value: unknown) => {
      try {
        if (type === 'carrier') {
          await command('update_carrier', { request: { db_path: dbPath, carrier_id: componentId, ...carrierField(field, value) } });
        } else {
          await saveComponentField({ dbPath, networkId, rules, scenarioId, shownIn: key }, componentId, field, value);
        }
        updateSingleCell(componentId, field, value);
      } catch (error) {
        console.error(`Failed to save ${field}:`, error);
        throw error;
      }
    },
    [type, dbPath, networkId, rules, scenarioId, key, updateSingleCell],
  );

  const handleEditConstraint = useCallback((id: number, initial: ConstraintInitialData) => setConstraintEdit({ id, initial }), []);

  const attributeColumns: AttributeColumn[] = useMemo(() => {
    if (!data) return [];
    if (type === 'carrier') return carrierColumns(data.schema ?? []);
    return componentColumns(type, data.rules, showInputs);
  }, [data, type, showInputs]);

  const columns = useMemo<ColumnDef<Row>[]>(() => {
    const selectColumn: ColumnDef<Row> = {
      id: 'select',
      size: 36,
      enableSorting: false,
      enableHiding: false,
      header: ({ table }) => (
        <input
          type="checkbox"
          aria-label="Select all"
          checked={table.getIsAllPageRowsSelected()}
          onChange={(e) => table.toggleAllPageRowsSelected(e.target.checked)}
        />
      ),
      cell: ({ row }) => (
        <input
          type="checkbox"
          aria-label={`Select ${row.original.name}`}
          checked={row.getIsSelected()}
          onClick={(e) => e.stopPropagation()}
          onChange={(e) => row.toggleSelected(e.target.checked)}
        />
      ),
    };
    const list = attributeColumns.length > 0 ? attributeColumns : [{ accessorKey: 'name', header: 'Name', dataType: 'string', isInput: true, isRequired: true } as AttributeColumn];
    return [
      selectColumn,
      ...list.map(
        (c): ColumnDef<Row> => ({
          id: c.accessorKey,
          // Fixed widths: the browser lays out a page of cells without measuring them all.
          size: c.accessorKey === 'name' ? 180 : isIdKey(c.accessorKey) ? 160 : 140,
          accessorFn: (row) => row[c.accessorKey],
          meta: c,
          header: ({ column }) => (
            <button
              type="button"
              // A header cut to its column's width shows its whole text on hover.
              title={c.header}
              className="flex w-full min-w-0 flex-col items-start gap-0.5 text-left"
              onClick={() => column.toggleSorting(column.getIsSorted() === 'asc')}
            >
              <span className="flex w-full min-w-0 items-center gap-1 font-medium">
                <span className="truncate" data-testid="column-header-text">
                  {c.header}
                </span>
                <ArrowUpDown className="h-3 w-3 shrink-0 opacity-50" />
              </span>
              <span className="rounded bg-muted px-1 font-mono text-[10px] text-muted-foreground">
                {type === 'carrier' && c.accessorKey === 'color' ? 'hex' : c.unit || 'n/a'}
              </span>
            </button>
          ),
          cell: ({ row }) => renderCell(row.original, c),
        }),
      ),
    ];

    function renderCell(row: Row, c: AttributeColumn) {
      const k = c.accessorKey;
      const value = row[k];
      if (type === 'carrier' && k === 'color') {
        return <CarrierColorCell value={value as string} onSave={(color) => saveCell(row.id, 'color', color)} />;
      }
      const ids = isIdKey(k) && data;
      const choices = c.dataType === 'string' ? parseDescriptionOptions(c.description) : null;
      if (ids || choices) {
        const options = ids
          ? (k === 'carrier_id' ? data.carriers.map((x) => ({ value: String(x.id), label: x.nice_name || x.name })) : data.buses.map((b) => ({ value: String(b.id), label: b.name })))
          : choices!.map((o) => ({ value: o, label: o }));
        const placeholder = { carrier_id: 'Select carrier...', bus_id: 'Select bus...', bus0_id: 'Select from bus...', bus1_id: 'Select to bus...' }[k] ?? 'Select...';
        return (
          <Combobox
            value={value === null || value === undefined ? '' : String(value)}
            options={options}
            placeholder={placeholder}
            width={120}
            onChange={(v) => {
              const chosen = Array.isArray(v) ? v[0] : v;
              const next = ids ? Number.parseInt(String(chosen), 10) : String(chosen);
              saveCell(row.id, k, next).catch((e) => window.alert(errorMessage(e)));
            }}
          />
        );
      }
      return (
        <AttributeCell
          record={row}
          column={c}
          componentType={type}
          rule={rules.get(k)}
          dbPath={dbPath}
          networkId={networkId}
          onSave={saveCell}
          onValueChange={(v) => updateSingleCell(row.id, k, v)}
          isOutput={!c.isInput}
          tableMeta={{ handleEditConstraint }}
        />
      );
    }
  }, [attributeColumns, type, data, rules, dbPath, networkId, saveCell, updateSingleCell, handleEditConstraint]);

  const rows = useMemo(() => data?.rows ?? [], [data]);
  const table = useReactTable({
    data: rows,
    columns,
    // The selection boxes and the names stay at the left when the table is
    // scrolled sideways.
    state: { sorting, globalFilter, pagination, columnVisibility, rowSelection, columnPinning: PINNED },
    getRowId: (row) => String(row.id),
    onSortingChange: (u) => {
      setSorting(u);
      setPagination((p) => ({ ...p, pageIndex: 0 }));
    },
    onGlobalFilterChange: (v) => {
      setGlobalFilter(String(v ?? ''));
      setPagination((p) => ({ ...p, pageIndex: 0 }));
    },
    onPaginationChange: setPagination,
    onColumnVisibilityChange: setColumnVisibility,
    onRowSelectionChange: setRowSelection,
    enableMultiSort: false,
    globalFilterFn: 'includesString',
    autoResetPageIndex: false,
    getCoreRowModel: getCoreRowModel(),
    getSortedRowModel: getSortedRowModel(),
    getFilteredRowModel: getFilteredRowModel(),
    getPaginationRowModel: getPaginationRowModel(),
  });

  const deleteSelected = async () => {
    const chosen = table.getFilteredSelectedRowModel().rows.map((r) => r.original);
    if (chosen.length === 0) {
      window.alert('No components selected for deletion');
      return;
    }
    if (type === 'carrier') {
      const blocked: string[] = [];
      for (const c of chosen) {
        try {
          const usage = await command('check_carrier_usage', { dbPath, networkId, carrierId: c.id });
          if (!usage.can_delete) blocked.push(`• ${c.name}: used by ${usageList(usage.usage_by_type)}`);
        } catch (e) {
          console.error(`Failed to check usage for carrier ${c.name}:`, e);
        }
      }
      if (blocked.length > 0) {
        window.alert(
          ['Cannot delete the following carriers because they are in use:', '', ...blocked, '', 'Please remove or reassign these components first.'].join('\n'),
        );
        setRowSelection({});
        reload();
        return;
      }
    }
    try {
      const result = await deleteComponentsWithConfirmation(
        chosen.map((r) => ({ id: r.id, name: r.name, component_type: r.component_type })),
        dbPath,
        networkId,
      );
      window.alert(result.success && (result.deletedCount ?? 0) > 0 ? `Successfully deleted ${result.deletedCount} component(s)` : result.message);
    } catch (e) {
      window.alert(`Failed to delete components: ${errorMessage(e)}`);
    }
    reload();
  };

  const recolour = async () => {
    if (rows.length === 0) {
      window.alert('No carriers found to generate colors for.');
      return;
    }
    if (
      !(await confirm(
        `Generate distinctive colors for all ${rows.length} carriers?\n\nThis will replace any existing colors with mathematically optimized ones for maximum visual distinction.`,
      ))
    )
      return;
    try {
      let ok = 0;
      let failed = 0;
      for (const c of carrierColours(rows, Math.random())) {
        try {
          await command('update_carrier', { request: { db_path: dbPath, carrier_id: c.id, color: c.color } });
          ok++;
        } catch (e) {
          console.error(`Failed to recolour carrier ${c.name}:`, e);
          failed++;
        }
      }
      window.alert(
        failed === 0
          ? `Successfully generated ${ok} distinctive colors!\n\nColors are optimized for maximum visual distinction between carriers.`
          : `Color generation completed with some errors:\nSuccess: ${ok}\nErrors: ${failed}`,
      );
      reload();
    } catch (e) {
      window.alert(`Failed to generate carrier colors: ${errorMessage(e)}`);
    }
  };

  const selectedCount = Object.keys(rowSelection).length;
  // The scenario counts of the page's cells are read in one question once the page is drawn (carriers have none).
  const pageIds = type === 'carrier' ? [] : table.getRowModel().rows.map((r) => r.original.id);
  // The pinned columns are always drawn; the others only where in sight
  // right of them.
  const pinnedWidth = table.getLeftTotalSize();
  const sizes = table.getCenterVisibleLeafColumns().map((c) => c.getSize());
  const shown = columnWindow(sizes, view.scrollLeft, Math.max(0, view.width - pinnedWidth));
  const pinnedCount = table.getLeftVisibleLeafColumns().length;

  return (
    <div data-testid="database-table" data-table-type={type} className="flex h-full flex-col">
      <TableToolbar
        type={type}
        onTypeChange={onTypeChange}
        showInputs={showInputs}
        onShowInputs={setShowInputs}
        table={table}
        selectedCount={selectedCount}
        globalFilter={globalFilter}
        onAddCarrier={() => setCarrierDialog(true)}
        onAddConstraint={() => setConstraintEdit({ id: null, initial: null })}
        onAddComponent={isPhysicalKey(type) ? () => setFormOpen(true) : undefined}
        onDelete={() => void deleteSelected()}
        onRecolour={() => void recolour()}
      />
      {/* The scroller stands while the rows load, so that its width is known when they arrive and the first page is drawn once, with the columns in sight. */}
      <div ref={setScroller} className="min-h-0 flex-1 overflow-auto">
        {query.isPending || (query.isFetching && !data) ? (
          <div className="flex h-full items-center justify-center gap-2 text-sm text-muted-foreground" data-testid="table-loading">
            <Loader2 className="h-4 w-4 animate-spin" /> Loading {pluralOf(type)} data...
          </div>
        ) : query.isError ? (
          <div className="flex h-full items-center justify-center gap-2 text-sm text-destructive" data-testid="table-error">
            <AlertTriangle className="h-4 w-4" /> {errorMessage(query.error)}
          </div>
        ) : (
          <ScenarioCountsProvider dbPath={dbPath} networkId={networkId} componentIds={pageIds}>
            <table className="border-collapse text-sm" style={{ tableLayout: 'fixed', width: table.getTotalSize() }} data-testid="table-grid">
              <thead className="sticky top-0 z-10 bg-background shadow-[0_1px_0_hsl(var(--border))]">
                {table.getHeaderGroups().map((hg) => (
                  <tr key={hg.id}>
                    {table.getLeftHeaderGroups()[0].headers.map((h) => (
                      <th
                        key={h.id}
                        data-pinned="left"
                        style={pinnedStyle(h.getSize(), h.column.getStart('left'))}
                        className="z-20 overflow-hidden bg-background px-2 py-1.5 text-left align-bottom"
                      >
                        {h.isPlaceholder ? null : flexRender(h.column.columnDef.header, h.getContext())}
                      </th>
                    ))}
                    {shown.before > 0 && <th aria-hidden style={{ width: shown.before }} />}
                    {table.getCenterHeaderGroups()[0].headers.slice(shown.from, shown.to + 1).map((h) => (
                      <th key={h.id} style={{ width: h.getSize() }} className="overflow-hidden px-2 py-1.5 text-left align-bottom">
                        {h.isPlaceholder ? null : flexRender(h.column.columnDef.header, h.getContext())}
                      </th>
                    ))}
                    {shown.after > 0 && <th aria-hidden style={{ width: shown.after }} />}
                  </tr>
                ))}
              </thead>
              <tbody>
                {table.getRowModel().rows.length === 0 ? (
                  <tr>
                    <td colSpan={pinnedCount + shown.to - shown.from + 1 + (shown.before > 0 ? 1 : 0) + (shown.after > 0 ? 1 : 0)} className="h-24 text-center text-muted-foreground">
                      No results.
                    </td>
                  </tr>
                ) : (
                  table.getRowModel().rows.map((row) => (
                    <tr
                      key={row.id}
                      data-testid={`row-${row.original.name}`}
                      className={cn('border-b hover:bg-muted/30', row.getIsSelected() && 'bg-muted')}
                      onClick={() => {
                        if (type !== 'carrier')
                          select({ id: row.original.id, name: row.original.name, component_type: row.original.component_type as never, networkKey });
                      }}
                    >
                      {row.getLeftVisibleCells().map((cell) => (
                        <td
                          key={cell.id}
                          data-pinned="left"
                          style={pinnedStyle(cell.column.getSize(), cell.column.getStart('left'))}
                          className={cn('z-[1] overflow-hidden px-1 py-0.5 align-middle', row.getIsSelected() ? 'bg-muted' : 'bg-background')}
                        >
                          {flexRender(cell.column.columnDef.cell, cell.getContext())}
                        </td>
                      ))}
                      {shown.before > 0 && <td aria-hidden />}
                      {row
                        .getCenterVisibleCells()
                        .slice(shown.from, shown.to + 1)
                        .map((cell) => (
                          <td key={cell.id} className="overflow-hidden px-1 py-0.5 align-middle">
                            {flexRender(cell.column.columnDef.cell, cell.getContext())}
                          </td>
                        ))}
                      {shown.after > 0 && <td aria-hidden />}
                    </tr>
                  ))
                )}
              </tbody>
            </table>
          </ScenarioCountsProvider>
        )}
      </div>
      <CarrierDialog isOpen={carrierDialog} onClose={() => setCarrierDialog(false)} onSubmit={reload} networkId={networkId} dbPath={dbPath} />
      <ConstraintEditor
        open={constraintEdit !== null}
        onClose={() => setConstraintEdit(null)}
        onSubmit={reload}
        networkId={networkId}
        dbPath={dbPath}
        isEdit={constraintEdit?.id != null}
        constraintId={constraintEdit?.id ?? null}
        initialData={constraintEdit?.initial ?? null}
      />
      {formOpen && (
        <ComponentForm isOpen onClose={() => setFormOpen(false)} onSubmit={reload} componentType={type} networkId={networkId} dbPath={dbPath} />
      )}
    </div>
  );
});

