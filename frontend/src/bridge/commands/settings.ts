// The user settings file.
import type { Refined } from './refine';

/** The keys the front end keeps in the user settings file. */
export type UserSettingKey =
  | 'maptiler_api_key'
  | 'theme_preference'
  | 'auto_save_interval'
  | 'default_solver'
  | 'last_directory'
  | 'capacity_factor_api_key'
  | 'weather_api_key'
  | 'capacity_factor_api_url'
  | 'weather_api_url'
  | 'outside_data_plan';

export interface SettingsCommands {
  /** Fails with "Setting '{key}' not found" when nothing is stored. */
  get_user_setting: Refined<'get_user_setting', { args: { key: UserSettingKey } }>;
  set_user_setting: Refined<'set_user_setting', { args: { key: UserSettingKey; value: string } }>;
}
