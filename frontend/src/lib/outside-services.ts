// The outside data services of the timeseries editor (shown as "Teravane"):
// the user settings that hold each service's key and base address and the
// plan name sent with every request, and what holds while one is not set.
// The settings dialog edits them; the editor's service client reads them.
import type { UserSettingKey } from '@/bridge';

export const OUTSIDE_SERVICE_DEFAULTS = {
  capacity_factor_api_url: 'https://capacity-factors.teravane.com',
  weather_api_url: 'https://weather.teravane.com',
  outside_data_plan: 'free',
} as const satisfies Partial<Record<UserSettingKey, string>>;
