// The selection shared by the map, the tables and the editors: the component
// the user last picked (the layout's "selected asset"), and the
// set of components picked together. It belongs to one network: when the
// current network changes, the selection is cleared.
import { createContext, useCallback, useContext, useEffect, useMemo, useState, type ReactNode } from 'react';
import type { ComponentType } from '@/bridge';

export interface SelectedComponent {
  id: number;
  name: string;
  component_type: ComponentType;
  networkKey: string;
}

export interface SelectionState {
  /** The component last picked, shown by the asset viewer. */
  selected: SelectedComponent | null;
  /** Every picked component's id (the last picked included). */
  selectedIds: ReadonlySet<number>;
  select(component: SelectedComponent, options?: { additive?: boolean }): void;
  deselect(id: number): void;
  clear(): void;
}

const SelectionContext = createContext<SelectionState | null>(null);

export function SelectionProvider({ children, networkKey }: { children: ReactNode; networkKey: string | null }) {
  const [selected, setSelected] = useState<SelectedComponent | null>(null);
  const [selectedIds, setSelectedIds] = useState<ReadonlySet<number>>(new Set());

  const clear = useCallback(() => {
    setSelected(null);
    setSelectedIds(new Set());
  }, []);

  useEffect(() => clear(), [networkKey, clear]);

  const select = useCallback((component: SelectedComponent, options: { additive?: boolean } = {}) => {
    setSelected(component);
    setSelectedIds((ids) => (options.additive ? new Set([...ids, component.id]) : new Set([component.id])));
  }, []);

  const deselect = useCallback((id: number) => {
    setSelected((current) => (current?.id === id ? null : current));
    setSelectedIds((ids) => new Set([...ids].filter((x) => x !== id)));
  }, []);

  const value = useMemo(
    () => ({ selected, selectedIds, select, deselect, clear }),
    [selected, selectedIds, select, deselect, clear],
  );
  return <SelectionContext.Provider value={value}>{children}</SelectionContext.Provider>;
}

export function useSelection(): SelectionState {
  const value = useContext(SelectionContext);
  if (!value) throw new Error('useSelection must be used within a SelectionProvider');
  return value;
}
