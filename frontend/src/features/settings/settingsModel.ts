// The user settings the settings dialog edits: the keys it loads, the check
// of each field before anything is written, and the save that writes them in
// turn and, when one write fails, puts back every value it had written.
import { command, errorMessage, type UserSettingKey } from '@/bridge';

/** The outside data services' keys, addresses and plan name, edited in the dialog's own section. */
export const OUTSIDE_DATA_SETTING_KEYS: UserSettingKey[] = [
  'capacity_factor_api_key',
  'weather_api_key',
  'capacity_factor_api_url',
  'weather_api_url',
  'outside_data_plan',
];

/** Loaded in this order; auto_save_interval has no field and is written back unchanged. */
export const DIALOG_SETTING_KEYS: UserSettingKey[] = ['maptiler_api_key', 'theme_preference', 'auto_save_interval', 'default_solver', ...OUTSIDE_DATA_SETTING_KEYS];

export const SOLVERS = ['highs', 'gurobi', 'cplex', 'clp', 'cbc', 'glpk', 'scip', 'xpress', 'mosek', 'copt'];

export type SettingValues = Partial<Record<UserSettingKey, string>>;

/** Reads each key; one that is not stored is left out. */
export async function loadSettings(): Promise<SettingValues> {
  const values: SettingValues = {};
  for (const key of DIALOG_SETTING_KEYS) {
    try {
      values[key] = await command('get_user_setting', { key });
    } catch {
      console.log(`Setting '${key}' not found`);
    }
  }
  return values;
}

const LOOPBACK_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

/** An outside service's address: https, or http on this machine only (keys never travel in clear). */
function serviceAddressProblem(label: string, value: string): string | null {
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return `${label} must be a web address such as https://example.com`;
  }
  if (url.search || url.hash || url.username || url.password) return `${label} must be an address without a query, fragment or user name`;
  if (url.protocol === 'https:') return null;
  if (url.protocol === 'http:' && (LOOPBACK_HOSTS.has(url.hostname) || /^127\./.test(url.hostname))) return null;
  return `${label} must start with https:// (http:// only for this machine)`;
}

/**
 * The problem with one field's text (trimmed), or null. An empty field is
 * never written, so never wrong. Theme Preference is free text: the page
 * does not read it, and its placeholder only suggests values.
 */
export function checkSetting(key: UserSettingKey, text: string): string | null {
  const value = text.trim();
  if (!value) return null;
  switch (key) {
    case 'maptiler_api_key':
      return /^[\x21-\x7e]{1,256}$/.test(value) ? null : 'MapTiler API Key must be one word of printable characters';
    case 'default_solver':
      return SOLVERS.includes(value) ? null : `Default Solver must be one of ${SOLVERS.join(', ')}`;
    case 'auto_save_interval':
      return /^\d{1,9}$/.test(value) ? null : 'Auto-save interval must be a whole number';
    case 'capacity_factor_api_key':
      return /^[\x21-\x7e]{1,512}$/.test(value) ? null : 'Capacity factor API key must be one word of printable characters';
    case 'weather_api_key':
      return /^[\x21-\x7e]{1,512}$/.test(value) ? null : 'Weather API key must be one word of printable characters';
    case 'capacity_factor_api_url':
      return serviceAddressProblem('Capacity factor service address', value);
    case 'weather_api_url':
      return serviceAddressProblem('Weather service address', value);
    case 'outside_data_plan':
      return /^[\x21-\x7e]{1,64}$/.test(value) ? null : 'Plan must be one word of printable characters';
    default:
      return null;
  }
}

export class SettingsValidationError extends Error {}

/**
 * Writes every edited key whose trimmed value is not empty, after checking
 * all of them. When a write fails, the keys written before it get their
 * stored values back (the empty text where none was stored) and the save
 * fails with the first write's error. Answers the values now stored.
 */
export async function saveSettings(stored: SettingValues, edited: SettingValues): Promise<SettingValues> {
  const writes = (Object.entries(edited) as Array<[UserSettingKey, string | undefined]>)
    .map(([key, value]) => [key, (value ?? '').trim()] as const)
    .filter(([, value]) => value !== '');
  const problems = writes.map(([key, value]) => checkSetting(key, value)).filter((p): p is string => p !== null);
  if (problems.length > 0) throw new SettingsValidationError(problems.join('. '));

  const written: UserSettingKey[] = [];
  try {
    for (const [key, value] of writes) {
      await command('set_user_setting', { key, value });
      written.push(key);
    }
  } catch (error) {
    for (const key of written.reverse()) {
      await command('set_user_setting', { key, value: stored[key] ?? '' }).catch((undo) =>
        console.error(`❌ Failed to restore setting '${key}':`, errorMessage(undo)),
      );
    }
    throw error;
  }
  const next: SettingValues = { ...stored };
  for (const [key, value] of writes) next[key] = value;
  return next;
}

/** "maptiler api_key": the key with its first "_" as a blank. */
export const settingLabel = (key: string) => key.replace('_', ' ');

/** Where the settings file lives, by the platform the page runs on. */
export function settingsFilePath(platform: string = navigator.userAgent): string {
  if (/win/i.test(platform) && !/darwin/i.test(platform)) return '%APPDATA%\\com.voltaryne.desktop\\user_settings.json';
  if (/mac/i.test(platform)) return '~/Library/Application Support/com.voltaryne.desktop/user_settings.json';
  return '~/.local/share/com.voltaryne.desktop/user_settings.json';
}
