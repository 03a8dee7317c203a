import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Button, buttonVariants } from './button';
import { chosenValues, filterOptions } from './combobox';
import { ContextMenu, ContextMenuContent, ContextMenuItem, ContextMenuTrigger } from './context-menu';
import { Dialog, DialogContent } from './dialog';
import { placePopover } from './popover';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from './select';
import { TableStateProvider, useTableState, type TableStateStore } from './table-state';
import { mergeClasses } from '@/lib/utils';

afterEach(cleanup);

describe('mergeClasses and the variants', () => {
  it('the later conflicting class wins', () => {
    expect(mergeClasses('h-9 px-4', { 'text-sm': true, hidden: false }, ['h-8'])).toBe('px-4 text-sm h-8');
  });
  it.each([
    [{}, ['bg-primary', 'h-9', 'px-4']],
    [{ variant: 'outline' as const, size: 'sm' as const }, ['border', 'bg-background', 'h-8', 'px-3', 'text-xs']],
    [{ variant: 'ghost' as const, size: 'icon' as const }, ['hover:bg-accent', 'h-9', 'w-9']],
    [{ variant: 'link' as const, size: 'lg' as const }, ['text-primary', 'hover:underline', 'h-10', 'px-8']],
    [{ variant: 'destructive' as const }, ['bg-destructive']],
  ])('button %o', (props, classes) => {
    const list = buttonVariants(props).split(' ');
    for (const c of classes) expect(list).toContain(c);
  });
  it('a button can render its child in its place', () => {
    render(
      <Button asChild variant="link">
        <a href="#x">Docs</a>
      </Button>,
    );
    expect(screen.getByRole('link', { name: 'Docs' }).className).toContain('text-primary');
  });
});

describe('popover placement', () => {
  const win = { width: 1000, height: 800 };
  const trigger = { left: 100, right: 200, top: 50, bottom: 80, width: 100 };
  it.each([
    ['below, aligned at the start', trigger, { width: 300, height: 200 }, 'bottom', 'start', { x: 100, y: 84 }],
    ['centre alignment', trigger, { width: 300, height: 200 }, 'bottom', 'center', { x: 150, y: 84 }],
    ['near the right edge it ends 8 px before it', { ...trigger, left: 900, right: 990 }, { width: 300, height: 200 }, 'bottom', 'start', { x: 692, y: 84 }],
    ['past the bottom it opens above', { ...trigger, top: 700, bottom: 730 }, { width: 300, height: 200 }, 'bottom', 'start', { x: 100, y: 496 }],
    ['top without room goes below', trigger, { width: 300, height: 200 }, 'top', 'start', { x: 100, y: 84 }],
    ['unmeasured content counts as 600 × 400', trigger, null, 'bottom', 'end', { x: 200, y: 84 }],
  ] as const)('%s', (_, t, size, side, align, expected) => expect(placePopover(t, size, win, side, align)).toEqual(expected));
});

describe('Combobox selection and search', () => {
  const options = [
    { value: 1, label: 'Coal', description: 'fossil' },
    { value: 2, label: 'Wind', description: 'renewable' },
    { value: 'solar', label: 'Solar PV', description: 'Renewable' },
  ];
  it.each([
    ['', ['Coal', 'Wind', 'Solar PV']],
    ['wi', ['Wind']],
    ['RENEW', ['Wind', 'Solar PV']],
    ['gas', []],
  ])('search %j', (search, labels) => expect(filterOptions(options, search).map((o) => o.label)).toEqual(labels));
  it.each([
    [[1, 'solar'], true, ['1', 'solar']],
    [1, true, []],
    [1, false, ['1']],
    [null, false, []],
  ] as const)('chosen of %j (multiple %s)', (value, multiple, chosen) => expect(chosenValues(value as never, multiple)).toEqual(chosen));
});

describe('Select and Dialog', () => {
  it('the select shows the stored value, picks an item and closes on Escape', () => {
    const onChange = vi.fn();
    render(
      <Select value="12" onValueChange={onChange}>
        <SelectTrigger>
          <SelectValue placeholder="Pick" />
        </SelectTrigger>
        <SelectContent>
          <SelectItem value="12">Grid 12</SelectItem>
          <SelectItem value="13">Grid 13</SelectItem>
        </SelectContent>
      </Select>,
    );
    expect(screen.getByRole('combobox').textContent).toBe('12');
    fireEvent.click(screen.getByRole('combobox'));
    fireEvent.click(screen.getByRole('option', { name: 'Grid 13' }));
    expect(onChange).toHaveBeenCalledWith('13');
    expect(screen.queryByRole('listbox')).toBeNull();
    fireEvent.click(screen.getByRole('combobox'));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('listbox')).toBeNull();
  });
  it('the dialog closes on its overlay, not on Escape', () => {
    const onOpenChange = vi.fn();
    render(
      <Dialog open onOpenChange={onOpenChange}>
        <DialogContent>Body</DialogContent>
      </Dialog>,
    );
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(onOpenChange).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTestId('dialog-overlay'));
    expect(onOpenChange).toHaveBeenCalledWith(false);
  });
});

describe('ContextMenu', () => {
  // The menu opens under the pointer; on a busy machine the right button's
  // release can come once it is drawn, over an item.
  it.each([
    ['the release of the opening press, where it was pressed', { clientX: 40, clientY: 30 }, false],
    ['a release after moving onto an item (press, move, release)', { clientX: 90, clientY: 70 }, true],
  ])('%s', (_, release, chosen) => {
    const onSelect = vi.fn();
    render(
      <ContextMenu>
        <ContextMenuTrigger>Grid</ContextMenuTrigger>
        <ContextMenuContent>
          <ContextMenuItem onSelect={onSelect}>Rename Network</ContextMenuItem>
        </ContextMenuContent>
      </ContextMenu>,
    );
    fireEvent.contextMenu(screen.getByText('Grid'), { clientX: 40, clientY: 30 });
    // jsdom's pointer events carry no coordinates: a mouse event of that type does.
    fireEvent(screen.getByRole('menuitem', { name: 'Rename Network' }), new MouseEvent('pointerup', { bubbles: true, ...release }));
    expect(onSelect).toHaveBeenCalledTimes(chosen ? 1 : 0);
    expect(screen.queryByRole('menu') !== null).toBe(!chosen);
  });
});

describe('TableStateProvider', () => {
  it('merges over the defaults, keeps tables apart and resets', () => {
    let store!: TableStateStore;
    const Probe = () => {
      store = useTableState();
      return null;
    };
    render(
      <TableStateProvider>
        <Probe />
      </TableStateProvider>,
    );
    act(() => store.updateTableState('bus', { sorting: [{ id: 'name', desc: true }] }));
    expect(store.getTableState('bus')).toEqual({
      columnVisibility: {},
      pagination: { pageIndex: 0, pageSize: 50 },
      sorting: [{ id: 'name', desc: true }],
      columnFilters: [],
      globalFilter: '',
      showInputs: true,
    });
    expect(store.getTableState('generator').sorting).toEqual([]);
    act(() => store.resetTableState('bus'));
    expect(store.getTableState('bus').sorting).toEqual([]);
  });
  it('fails loudly outside its provider', () => {
    const Probe = () => {
      useTableState();
      return null;
    };
    vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(() => render(<Probe />)).toThrow('useTableState must be used within a TableStateProvider');
    vi.restoreAllMocks();
  });
});
