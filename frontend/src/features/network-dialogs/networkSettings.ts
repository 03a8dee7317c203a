// A network's settings as the settings dialog edits them: reading them,
// checking every field, and saving the changed ones so that a save is whole
// or nothing.
//
// Every changed field is checked before anything is written. The writes then
// go one after another in a fixed order; when one fails, those already made
// are written back to the values loaded when the dialog opened, so that the
// stored settings are as they were before the save.
import { command, errorMessage, type Id, type NetworkParamType } from '@/bridge';

export interface SettingsForm {
  unmet_load_active: boolean;
  discount_rate: string;
  solver_name: string;
  currency: string;
  notes: string;
}

export type SettingsField = keyof SettingsForm;

export interface SettingsTarget {
  dbPath: string;
  networkId: Id;
  scenarioId: Id | null;
}

export const DEFAULT_SETTINGS: Readonly<SettingsForm> = Object.freeze({
  unmet_load_active: true,
  discount_rate: '0.01',
  solver_name: 'highs',
  currency: 'USD',
  notes: '',
});

export const NOTES_TITLE = 'Network Notes';

export const CURRENCIES: Array<{ value: string; label: string }> = [
  { value: 'USD', label: 'USD - US Dollar' },
  { value: 'EUR', label: 'EUR - Euro' },
  { value: 'GBP', label: 'GBP - British Pound' },
  { value: 'CAD', label: 'CAD - Canadian Dollar' },
  { value: 'AUD', label: 'AUD - Australian Dollar' },
  { value: 'JPY', label: 'JPY - Japanese Yen' },
  { value: 'CHF', label: 'CHF - Swiss Franc' },
  { value: 'CNY', label: 'CNY - Chinese Yuan' },
];

/** The order in which changed fields are written. */
const SAVE_ORDER: SettingsField[] = ['unmet_load_active', 'discount_rate', 'solver_name', 'currency', 'notes'];

const CONFIG_PARAMS: Record<Exclude<SettingsField, 'notes'>, { type: NetworkParamType; description: string }> = {
  unmet_load_active: { type: 'boolean', description: 'Enable unmet load generators for reliability analysis' },
  discount_rate: { type: 'real', description: 'Annual discount rate for capacity expansion planning' },
  solver_name: { type: 'string', description: 'Default optimization solver' },
  currency: { type: 'string', description: 'Currency for cost calculations and reporting' },
};

export const DISCOUNT_RATE_PROBLEM = 'Discount rate must be a number between 0 and 1';

// A decimal number and nothing else around it, as the native side reads a real.
const NUMBER_TEXT = /^[+-]?(\d+(\.\d*)?|\.\d+)([eE][+-]?\d+)?$/;

/** Why the given fields of the form cannot be saved, one text per field at fault; empty when they can. */
export function settingsProblems(form: SettingsForm, fields: readonly SettingsField[] = SAVE_ORDER): string[] {
  const problems: string[] = [];
  const rate = Number(form.discount_rate);
  if (fields.includes('discount_rate') && (!NUMBER_TEXT.test(form.discount_rate) || !(rate >= 0 && rate <= 1)))
    problems.push(DISCOUNT_RATE_PROBLEM);
  if (fields.includes('solver_name') && form.solver_name.trim() === '') problems.push('Default solver must not be empty');
  if (fields.includes('currency') && form.currency.trim() === '') problems.push('Currency must not be empty');
  return problems;
}

export function changedFields(loaded: SettingsForm, form: SettingsForm): SettingsField[] {
  return SAVE_ORDER.filter((field) => loaded[field] !== form[field]);
}

/**
 * A setting outside the four fixed ones arrives as the JSON text of its
 * stored value ('"EUR"' for the text EUR); answers the text it holds, or
 * null when it holds none.
 */
export function settingText(value: unknown): string | null {
  if (typeof value !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(value);
    return typeof parsed === 'string' ? parsed : null;
  } catch {
    return null;
  }
}

/** Reads the settings and the notes; a failed notes read leaves the notes empty. */
export async function loadSettings(target: SettingsTarget): Promise<SettingsForm> {
  const values = await command('get_network_config', {
    request: { db_path: target.dbPath, network_id: target.networkId, scenario_id: target.scenarioId },
  });
  let notes = '';
  try {
    const all = await command('get_network_notes', { dbPath: target.dbPath, networkId: target.networkId });
    notes = all.find((n) => n.title === NOTES_TITLE)?.content ?? '';
  } catch (error) {
    console.warn('Failed to load network notes:', error);
  }
  const currency = settingText(values.currency);
  return {
    unmet_load_active: Boolean(values.unmet_load_active),
    discount_rate: values.discount_rate === undefined || values.discount_rate === null ? DEFAULT_SETTINGS.discount_rate : String(values.discount_rate),
    solver_name: typeof values.solver_name === 'string' ? values.solver_name : DEFAULT_SETTINGS.solver_name,
    currency: currency !== null && currency !== '' ? currency : 'USD',
    notes,
  };
}

function writeField(target: SettingsTarget, field: SettingsField, form: SettingsForm): Promise<null> {
  if (field === 'notes') {
    return command('save_network_note', {
      dbPath: target.dbPath,
      networkId: target.networkId,
      title: NOTES_TITLE,
      content: form.notes,
      noteType: 'note',
    });
  }
  const param = CONFIG_PARAMS[field];
  const value = form[field];
  return command('set_network_config', {
    request: {
      db_path: target.dbPath,
      network_id: target.networkId,
      scenario_id: target.scenarioId,
      param_name: field,
      param_value: typeof value === 'boolean' ? String(value) : value,
      param_type: param.type,
      param_description: param.description,
    },
  });
}

/**
 * Saves the changed fields. Rejects with the text to show after "Failed to
 * save configuration: " when a field is at fault (nothing written) or a
 * write fails (what was written is put back).
 */
export async function saveSettings(target: SettingsTarget, loaded: SettingsForm, form: SettingsForm): Promise<void> {
  const changed = changedFields(loaded, form);
  const problems = settingsProblems(form, changed);
  if (problems.length > 0) throw `Error: ${problems.join('; ')}`;

  const written: SettingsField[] = [];
  for (const field of changed) {
    try {
      await writeField(target, field, form);
      written.push(field);
    } catch (error) {
      const cause = errorMessage(error);
      const unrestored: SettingsField[] = [];
      for (const done of written.reverse()) {
        try {
          await writeField(target, done, loaded);
        } catch (restoreError) {
          console.error(`❌ [NetworkConfigPanel] Could not restore ${done}:`, restoreError);
          unrestored.push(done);
        }
      }
      throw unrestored.length === 0
        ? cause
        : `${cause} (and ${unrestored.join(', ')} could not be put back as ${unrestored.length === 1 ? 'it was' : 'they were'})`;
    }
  }
}
