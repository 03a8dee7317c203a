// The view state of every data table, kept for the page's life
// across unmounting and remounting of a table; nothing of it is saved.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';

export interface TableState {
  columnVisibility: Record<string, boolean>;
  pagination: { pageIndex: number; pageSize: number };
  sorting: Array<{ id: string; desc: boolean }>;
  columnFilters: Array<{ id: string; value: unknown }>;
  globalFilter: string;
  showInputs: boolean;
}

export const DEFAULT_TABLE_STATE: Readonly<TableState> = Object.freeze({
  columnVisibility: {},
  pagination: { pageIndex: 0, pageSize: 50 },
  sorting: [],
  columnFilters: [],
  globalFilter: '',
  showInputs: true,
});

export interface TableStateStore {
  getTableState(tableId: string): TableState;
  updateTableState(tableId: string, partial: Partial<TableState>): void;
  resetTableState(tableId: string): void;
}

const TableStateContext = createContext<TableStateStore | null>(null);

export function TableStateProvider({ children }: { children: ReactNode }) {
  const [tables, setTables] = useState<ReadonlyMap<string, TableState>>(new Map());
  const latest = useRef(tables);
  latest.current = tables;

  const getTableState = useCallback((tableId: string) => tables.get(tableId) ?? { ...DEFAULT_TABLE_STATE }, [tables]);
  const updateTableState = useCallback((tableId: string, partial: Partial<TableState>) => {
    setTables((current) => {
      const next = new Map(current);
      next.set(tableId, { ...(current.get(tableId) ?? DEFAULT_TABLE_STATE), ...partial });
      return next;
    });
  }, []);
  const resetTableState = useCallback((tableId: string) => {
    setTables((current) => {
      if (!current.has(tableId)) return current;
      const next = new Map(current);
      next.delete(tableId);
      return next;
    });
  }, []);

  const value = useMemo(() => ({ getTableState, updateTableState, resetTableState }), [getTableState, updateTableState, resetTableState]);
  return <TableStateContext.Provider value={value}>{children}</TableStateContext.Provider>;
}

export function useTableState(): TableStateStore {
  const value = useContext(TableStateContext);
  if (!value) throw new Error('useTableState must be used within a TableStateProvider');
  return value;
}
