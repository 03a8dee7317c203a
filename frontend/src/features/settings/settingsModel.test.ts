import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { checkSetting, saveSettings, SettingsValidationError } from './settingsModel';

let fake: FakeBridge;
let file: Record<string, string>;

beforeEach(() => {
  fake = installFakeBridge();
  file = { maptiler_api_key: 'old-key', auto_save_interval: '300' };
  fake.handle('set_user_setting', ({ key, value }) => {
    file[key] = value;
    return null;
  });
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  installBridge(null);
  vi.restoreAllMocks();
});

describe('saving the user settings', () => {
  it('checks every field before writing any: one bad field writes nothing', async () => {
    const stored = { ...file };
    await expect(
      saveSettings(stored, { maptiler_api_key: 'new-key', theme_preference: 'purple', default_solver: 'highs; rm' }),
    ).rejects.toThrow(SettingsValidationError);
    expect(fake.calls('set_user_setting')).toHaveLength(0);
    expect(file).toEqual(stored);
  });

  it('a failed write puts back every value written before it', async () => {
    const stored = { ...file };
    fake.handle('set_user_setting', ({ key, value }) => {
      if (key === 'default_solver' && value === 'gurobi') throw 'Failed to write settings: disk full';
      file[key] = value;
      return null;
    });
    await expect(
      saveSettings(stored, { maptiler_api_key: 'new-key', theme_preference: 'dark', default_solver: 'gurobi' }),
    ).rejects.toBe('Failed to write settings: disk full');
    // theme_preference was not stored before: it is left empty, as the clear button leaves it.
    expect(file).toEqual({ ...stored, theme_preference: '' });
  });

  it('writes trimmed non-empty fields only; an unchanged auto_save_interval is written back as it was', async () => {
    const now = await saveSettings(file, { ...file, maptiler_api_key: '  ', default_solver: ' highs ' });
    expect(fake.calls('set_user_setting').map((c) => c.args)).toEqual([
      { key: 'auto_save_interval', value: '300' },
      { key: 'default_solver', value: 'highs' },
    ]);
    expect(file.maptiler_api_key).toBe('old-key');
    expect(now).toEqual({ maptiler_api_key: 'old-key', auto_save_interval: '300', default_solver: 'highs' });
  });

  it.each([
    ['theme_preference', 'auto', null],
    ['theme_preference', 'Dark', null],
    ['theme_preference', 'purple', null],
    ['default_solver', 'cplex', null],
    ['default_solver', 'highs; rm', expect.stringContaining('Default Solver must be one of')],
    ['maptiler_api_key', 'abc DEF', 'MapTiler API Key must be one word of printable characters'],
    ['maptiler_api_key', '', null],
    ['weather_api_key', 'wk-123', null],
    ['capacity_factor_api_key', 'two words', 'Capacity factor API key must be one word of printable characters'],
    ['weather_api_url', 'https://weather.example.com/base', null],
    ['weather_api_url', 'http://127.0.0.1:9000', null],
    ['capacity_factor_api_url', 'http://localhost:9000/', null],
    // A key sent to another machine over plain http would travel in clear.
    ['capacity_factor_api_url', 'http://capacity.example.com', 'Capacity factor service address must start with https:// (http:// only for this machine)'],
    ['weather_api_url', 'weather.example.com', 'Weather service address must be a web address such as https://example.com'],
    ['weather_api_url', 'https://weather.example.com/?key=abc', 'Weather service address must be an address without a query, fragment or user name'],
    ['outside_data_plan', 'pro', null],
  ] as const)('%s "%s" is checked', (key, value, problem) => expect(checkSetting(key, value)).toEqual(problem));
});
