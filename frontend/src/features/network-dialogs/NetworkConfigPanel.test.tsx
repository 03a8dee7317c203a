import { QueryClientProvider } from '@tanstack/react-query';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NetworkConfigValues } from '@/bridge';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { createQueryClient } from '@/lib/query';
import { NetworkConfigPanel } from './NetworkConfigPanel';
import { settingsProblems, DEFAULT_SETTINGS, type SettingsForm } from './networkSettings';

let fake: FakeBridge;
/** What the fake database holds: config parameters by name, and the notes text. */
let stored: Record<string, string>;
let notes: string | null;

beforeEach(() => {
  fake = installFakeBridge();
  stored = { unmet_load_active: 'true', discount_rate: '0.05', solver_name: 'highs' };
  notes = 'Built from the 2023 survey';
  fake.handle('get_network_config', () => {
    const values: NetworkConfigValues = {
      unmet_load_active: stored.unmet_load_active === 'true',
      discount_rate: Number(stored.discount_rate),
      solver_name: stored.solver_name,
      investment_periods: null,
    };
    // Settings beyond the fixed four come as the JSON text of their value.
    if (stored.currency) values.currency = JSON.stringify(stored.currency);
    return values;
  });
  fake.handle('set_network_config', ({ request }) => {
    stored[request.param_name] = request.param_value;
    return null;
  });
  fake.handle('get_network_notes', () =>
    notes === null ? [] : [{ id: 1, title: 'Network Notes', content: notes, note_type: 'note', priority: 0, created_at: '', updated_at: '' }],
  );
  fake.handle('save_network_note', ({ content }) => {
    notes = content;
    return null;
  });
  for (const level of ['log', 'warn', 'error'] as const) vi.spyOn(console, level).mockImplementation(() => {});
});
afterEach(() => {
  cleanup();
  installBridge(null);
  vi.restoreAllMocks();
});

function renderPanel(onClose = vi.fn()) {
  render(
    <QueryClientProvider client={createQueryClient()}>
      <NetworkConfigPanel isOpen onClose={onClose} dbPath="/m/grid.db" networkId={1} networkName="Grid" scenarioId={2} />
    </QueryClientProvider>,
  );
  return onClose;
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const setField = (label: string, value: string) => fireEvent.change(field(label), { target: { value } });

async function loaded(discountRate = stored.discount_rate) {
  await waitFor(() => expect(field('Discount Rate (annual)').value).toBe(discountRate));
}

describe('settings validation', () => {
  const form = (over: Partial<SettingsForm>): SettingsForm => ({ ...DEFAULT_SETTINGS, ...over });
  it.each([
    ['the defaults', {}, []],
    ['0 and 1 are allowed', { discount_rate: '1' }, []],
    ['an exponent', { discount_rate: '5e-2' }, []],
    ['above 1', { discount_rate: '1.5' }, ['Discount rate must be a number between 0 and 1']],
    ['negative', { discount_rate: '-0.01' }, ['Discount rate must be a number between 0 and 1']],
    ['a number followed by text', { discount_rate: '0.05abc' }, ['Discount rate must be a number between 0 and 1']],
    ['empty', { discount_rate: '' }, ['Discount rate must be a number between 0 and 1']],
    ['not a number', { discount_rate: 'NaN' }, ['Discount rate must be a number between 0 and 1']],
    ['no solver', { solver_name: '  ' }, ['Default solver must not be empty']],
    ['no currency', { currency: '' }, ['Currency must not be empty']],
  ])('%s', (_what, over, problems) => {
    expect(settingsProblems(form(over))).toEqual(problems);
  });
});

describe('NetworkConfigPanel', () => {
  it('shows the stored settings for the scenario; a missing currency shows USD', async () => {
    renderPanel();
    expect(screen.getByText('Loading configuration...')).toBeTruthy();
    await loaded();
    expect(screen.getByText('Configuring settings for scenario ID: 2')).toBeTruthy();
    expect(field('Currency').value).toBe('USD');
    expect(field('Default Solver').value).toBe('highs');
    expect((screen.getByLabelText('Notes & Documentation') as HTMLTextAreaElement).value).toBe('Built from the 2023 survey');
    expect(fake.calls('get_network_config')[0].args).toEqual({ request: { db_path: '/m/grid.db', network_id: 1, scenario_id: 2 } });
    expect((screen.getByRole('button', { name: 'Save Settings' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('a failed configuration read shows its error; a failed notes read leaves the notes empty', async () => {
    fake.handle('get_network_notes', () => {
      throw 'no such table: network_notes';
    });
    renderPanel();
    await loaded();
    expect((screen.getByLabelText('Notes & Documentation') as HTMLTextAreaElement).value).toBe('');
    expect(console.warn).toHaveBeenCalledWith('Failed to load network notes:', 'no such table: network_notes');
    cleanup();
    fake.handle('get_network_config', () => {
      throw 'Network with ID 1 not found';
    });
    renderPanel();
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to load configuration: Network with ID 1 not found');
  });

  it('saves only what changed, in order, with the stored forms; notes alone send no configuration request', async () => {
    const onClose = renderPanel();
    await loaded();
    fireEvent.change(screen.getByLabelText('Notes & Documentation'), { target: { value: 'Checked in May' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Settings' }));
    expect((await screen.findByText('Configuration saved successfully')).textContent).toBeTruthy();
    expect(fake.calls('set_network_config')).toHaveLength(0);
    expect(fake.calls('save_network_note')[0].args).toEqual({
      dbPath: '/m/grid.db',
      networkId: 1,
      title: 'Network Notes',
      content: 'Checked in May',
      noteType: 'note',
    });
    await waitFor(() => expect(onClose).toHaveBeenCalled());

    cleanup();
    renderPanel();
    await loaded();
    fireEvent.click(screen.getByLabelText('Enable Unmet Load Generators'));
    setField('Currency', 'EUR');
    setField('Discount Rate (annual)', '0.07');
    fireEvent.click(screen.getByRole('button', { name: 'Save Settings' }));
    await screen.findByText('Configuration saved successfully');
    expect(fake.calls('set_network_config').map((c) => (c.args as { request: unknown }).request)).toEqual([
      {
        db_path: '/m/grid.db',
        network_id: 1,
        scenario_id: 2,
        param_name: 'unmet_load_active',
        param_value: 'false',
        param_type: 'boolean',
        param_description: 'Enable unmet load generators for reliability analysis',
      },
      expect.objectContaining({ param_name: 'discount_rate', param_value: '0.07', param_type: 'real' }),
      expect.objectContaining({ param_name: 'currency', param_value: 'EUR', param_type: 'string', param_description: 'Currency for cost calculations and reporting' }),
    ]);

    // Opened again, the saved currency reads as the text saved (it arrives as
    // JSON text), so the form is unchanged and a save would write nothing.
    cleanup();
    renderPanel();
    await loaded();
    expect(field('Currency').value).toBe('EUR');
    expect((screen.getByRole('button', { name: 'Save Settings' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('checks every field before saving any: an invalid discount rate sends nothing, not even the unmet-load switch', async () => {
    renderPanel();
    await loaded();
    fireEvent.click(screen.getByLabelText('Enable Unmet Load Generators'));
    setField('Default Solver', 'cbc');
    setField('Discount Rate (annual)', '1.5');
    fireEvent.click(screen.getByRole('button', { name: 'Save Settings' }));
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Failed to save configuration: Error: Discount rate must be a number between 0 and 1',
    );
    expect(fake.calls('set_network_config')).toHaveLength(0);
    expect(stored).toEqual({ unmet_load_active: 'true', discount_rate: '0.05', solver_name: 'highs' });
    // An edit clears the box.
    setField('Discount Rate (annual)', '0.5');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a failed write puts back what the save had already written, so every stored value is as it was', async () => {
    renderPanel();
    await loaded();
    fake.handle('save_network_note', () => {
      throw 'database is locked';
    });
    fireEvent.click(screen.getByLabelText('Enable Unmet Load Generators'));
    setField('Default Solver', 'cbc');
    fireEvent.change(screen.getByLabelText('Notes & Documentation'), { target: { value: 'new notes' } });
    fireEvent.click(screen.getByRole('button', { name: 'Save Settings' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Failed to save configuration: database is locked');
    expect(stored).toEqual({ unmet_load_active: 'true', discount_rate: '0.05', solver_name: 'highs' });
    expect(notes).toBe('Built from the 2023 survey');
    // The form keeps the user's values, still unsaved.
    expect(field('Default Solver').value).toBe('cbc');
    expect((screen.getByRole('button', { name: 'Save Settings' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('asks before closing with unsaved changes, and closes only on yes', async () => {
    const onClose = renderPanel();
    await loaded();
    setField('Default Solver', 'glpk');
    const confirm = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    await act(async () => {});
    expect(confirm).toHaveBeenCalledWith('You have unsaved changes. Are you sure you want to close?');
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Cancel' }));
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
  });
});
