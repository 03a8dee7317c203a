import { act, cleanup, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { onWindowEvent } from '@/events';
import { DB, renderWithNetwork } from '@/test/network';
import { rule } from '@/test/rules';
import { EditableCell } from './EditableCell';
import { ScenarioCountsProvider } from './scenarioCounts';
import { rulesByName, saveComponentField } from './save';

let fake: FakeBridge;

// The editor the timeseries button opens loads lazily: compiled before the tests.
beforeAll(async () => {
  await import('@/features/timeseries-editor');
});

beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('list_components', () => []);
  fake.handle('get_multi_scenario_attributes', () => []);
  vi.spyOn(console, 'error').mockImplementation(() => {});
  vi.spyOn(console, 'log').mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

const pNom = rule('p_nom', 'float', { unit: 'MW' });
const rules = rulesByName([pNom, rule('committable', 'boolean'), rule('build_year', 'int')]);

/** A cell whose host (of components 7 and 9) saves through the real save routine of the views. */
async function mountCell(props: Partial<Parameters<typeof EditableCell>[0]> = {}, scenarioId?: number) {
  const onValueChange = vi.fn();
  const mounted = await renderWithNetwork(
    fake,
    <ScenarioCountsProvider dbPath={DB} networkId={1} componentIds={[7, 9]}>
      <EditableCell
        initialValue={100}
        componentId={7}
        componentName="Hydro"
        componentType="generator"
        attributeName="p_nom"
        dataType="float"
        validationRule={pNom}
        dbPath={DB}
        networkId={1}
        onSave={(id, key, value) => saveComponentField({ dbPath: DB, networkId: 1, rules, scenarioId: scenarioId ?? null }, id, key, value)}
        onValueChange={onValueChange}
        {...props}
      />
    </ScenarioCountsProvider>,
    { scenarioId },
  );
  return { onValueChange, ...mounted };
}

function edit(text: string, key = 'Enter') {
  fireEvent.doubleClick(screen.getByTestId('cell-p_nom').querySelector('span')!);
  const input = screen.getByTestId('cell-input');
  fireEvent.change(input, { target: { value: text } });
  if (key === 'Enter') fireEvent.keyDown(input, { key });
  if (key === 'Escape') fireEvent.keyDown(input, { key });
  fireEvent.blur(input);
}

describe('EditableCell', () => {
  it('writes a typed float through the float setter of its rule, in the current scenario', async () => {
    fake.handle('set_float_attribute', () => null);
    const { onValueChange } = await mountCell({}, 11);
    edit('250');
    await waitFor(() => expect(onValueChange).toHaveBeenCalledWith(250));
    expect(fake.calls('set_float_attribute').map((c) => c.args)).toEqual([
      { dbPath: DB, componentId: 7, attributeName: 'p_nom', value: 250, scenarioId: 11 },
    ]);
  });

  it('a refused write shows its reason in the cell and the stored value again', async () => {
    fake.handle('set_float_attribute', () => {
      throw "Attribute 'p_nom' only allows timeseries";
    });
    const { onValueChange } = await mountCell();
    edit('300');
    const error = await screen.findByTestId('cell-error');
    expect(error.textContent).toBe("Attribute 'p_nom' only allows timeseries");
    expect(screen.getByTestId('cell-p_nom').textContent).toContain('100');
    expect(onValueChange).not.toHaveBeenCalled();
    // An empty float is refused before anything is sent, the same way.
    edit('');
    await waitFor(() => expect(screen.getByTestId('cell-error').textContent).toMatch(/is not a number/));
    expect(fake.calls('set_float_attribute')).toHaveLength(1);
  });

  it('Escape, or leaving with the value unchanged, sends nothing', async () => {
    await mountCell();
    edit('500', 'Escape');
    expect(screen.getByTestId('cell-p_nom').textContent).toContain('100');
    edit('100');
    await act(async () => {});
    expect(fake.calls().filter((c) => c.cmd.startsWith('set_'))).toEqual([]);
  });

  it('a boolean checkbox that fails to save drops the pick', async () => {
    fake.handle('set_boolean_attribute', () => {
      throw 'database is locked';
    });
    await mountCell({ attributeName: 'committable', dataType: 'boolean', initialValue: false, validationRule: rules.get('committable') });
    const box = screen.getByRole('checkbox', { name: 'committable' }) as HTMLInputElement;
    fireEvent.click(box);
    await screen.findByTestId('cell-error');
    expect(box.checked).toBe(false);
    expect(fake.calls('set_boolean_attribute')[0].args.value).toBe(true);
  });

  it('a timeseries is not edited in place; its button opens the editor', async () => {
    fake.handle('get_network_time_periods', () => []);
    fake.handle('get_network_info', () => {
      throw 'no';
    });
    const ts = { Timeseries: [{ timestamp: 0, value: 1, period_index: 0 }] };
    await mountCell({ initialValue: ts, initialAttributeValue: ts, validationRule: { ...pNom, allows_timeseries: true } });
    fireEvent.doubleClick(screen.getByText('Timeseries'));
    expect(screen.queryByTestId('cell-input')).toBeNull();
    const button = screen.getByTestId('timeseries-button-p_nom');
    expect(button.title).toBe('Switch to static value');
    fireEvent.click(button);
    expect(await screen.findByTestId('timeseries-editor')).toBeTruthy();
  });

  it("takes its count from its host's one question for all its components, asked again after a save", async () => {
    let counts = [
      { component_id: 7, attribute_name: 'p_nom', scenario_count: 2 },
      { component_id: 9, attribute_name: 'p_nom', scenario_count: 5 },
    ];
    fake.handle('get_multi_scenario_attributes', () => counts);
    fake.handle('set_float_attribute', () => null);
    await mountCell({}, 11);
    expect((await screen.findByTestId('scenario-mark-p_nom')).textContent).toBe('2');
    expect(fake.calls('get_multi_scenario_attributes').map((c) => c.args)).toEqual([{ dbPath: DB, componentIds: [7, 9] }]);
    // Stored for the first time in a third scenario.
    counts = [{ component_id: 7, attribute_name: 'p_nom', scenario_count: 3 }];
    edit('120');
    await waitFor(() => expect(screen.getByTestId('scenario-mark-p_nom').textContent).toBe('3'));
    // Counts that cannot be read show no mark.
    cleanup();
    fake.handle('get_multi_scenario_attributes', () => {
      throw 'database is locked';
    });
    await mountCell();
    await waitFor(() => expect(console.error).toHaveBeenCalledWith('Failed to check multi-scenario attributes:', 'database is locked'));
    expect(screen.queryByTestId('scenario-mark-p_nom')).toBeNull();
  });

  it('marks a value held in several scenarios; picking another scenario switches to it, the current one does nothing', async () => {
    fake.handle('get_multi_scenario_attributes', () => [{ component_id: 7, attribute_name: 'p_nom', scenario_count: 3 }]);
    fake.handle('get_scenarios_for_attribute', () => [
      { scenario_id: 10, scenario_name: 'Main', is_master: true, has_value: true },
      { scenario_id: 11, scenario_name: 'High demand', is_master: false, has_value: false },
    ]);
    const changes: unknown[] = [];
    const stop = onWindowEvent('scenario-changed', (d) => changes.push(d));
    const { manager } = await mountCell();
    const mark = await screen.findByTestId('scenario-mark-p_nom');
    expect(mark.title).toBe('This attribute has values in 3 scenarios');
    fireEvent.click(mark);
    fireEvent.click(await screen.findByText('Main'));
    expect(screen.queryByTestId('scenario-list')).toBeNull();
    expect(changes).toEqual([]);
    fireEvent.click(mark);
    const list = await screen.findByTestId('scenario-list');
    expect(list.textContent).toBe('MainSetHigh demandNot Set');
    fireEvent.click(screen.getByText('High demand'));
    await waitFor(() => expect(manager().currentNetwork?.currentScenarioId).toBe(11));
    expect(changes).toEqual([expect.objectContaining({ scenarioId: 11 })]);
    stop();
  });
});
