// The client of the two outside data services, shown as "Teravane": a
// capacity-factor service, and a weather service that answers capacity
// factors and climate variables for a point. Every request goes through the
// native `http_request` command (the page makes no HTTP request of its own).
//
// Each service's key, base address and the plan name sent with every
// request are user settings, read afresh before each request. A key is a
// secret: a request is not made without one, and no error text or console
// line carries it (a service that repeats the key in its answer has it
// replaced by "[key]").
import { command, errorMessage, type UserSettingKey } from '@/bridge';
import { OUTSIDE_SERVICE_DEFAULTS } from '@/lib/outside-services';
import { getClimateVariables, getClimateVariablesWithUnits, getClimateVariableWithUnit, getGeneratorOptions, getResolutions } from './outsideData';

type Service = 'capacity_factor' | 'weather';

const SERVICES: Record<Service, { key: UserSettingKey; url: UserSettingKey; name: string }> = {
  capacity_factor: { key: 'capacity_factor_api_key', url: 'capacity_factor_api_url', name: 'Teravane capacity-factor service' },
  weather: { key: 'weather_api_key', url: 'weather_api_url', name: 'Teravane weather service' },
};

/** A stored setting's trimmed text, or null when none (or only blanks) is stored. */
async function storedSetting(key: UserSettingKey): Promise<string | null> {
  try {
    const value = (await command('get_user_setting', { key })).trim();
    return value === '' ? null : value;
  } catch {
    return null;
  }
}

/** What a service's requests need: its key, its base address (no final "/") and the plan name. */
async function serviceSettings(service: Service): Promise<{ apiKey: string; base: string; plan: string }> {
  const { key, url, name } = SERVICES[service];
  const apiKey = await storedSetting(key);
  if (!apiKey) throw new Error(`No API key is set for the ${name}: add it in Settings.`);
  const base = (await storedSetting(url)) ?? OUTSIDE_SERVICE_DEFAULTS[url as keyof typeof OUTSIDE_SERVICE_DEFAULTS];
  const plan = (await storedSetting('outside_data_plan')) ?? OUTSIDE_SERVICE_DEFAULTS.outside_data_plan;
  return { apiKey, base: base.replace(/\/+$/, ''), plan };
}

/** The failure with every occurrence of the key replaced, as an Error when the front end raised it. */
function withoutKey(error: unknown, apiKey: string): unknown {
  if (error instanceof Error) return new Error(error.message.split(apiKey).join('[key]'));
  return errorMessage(error).split(apiKey).join('[key]');
}

async function post(service: Service, path: string, withKeyHeader: boolean, body: (apiKey: string, plan: string) => object, failure: string) {
  let apiKey = '';
  try {
    const settings = await serviceSettings(service);
    apiKey = settings.apiKey;
    const headers: Record<string, string> = { 'Content-Type': 'application/json' };
    if (withKeyHeader) headers['X-API-Key'] = settings.apiKey;
    return await command('http_request', {
      method: 'POST',
      url: settings.base + path,
      headers,
      body: JSON.stringify(body(settings.apiKey, settings.plan)),
    });
  } catch (error) {
    const told = apiKey ? withoutKey(error, apiKey) : error;
    console.error(failure, told);
    throw told;
  }
}

export interface CapacityFactorRequest {
  tech_type: string;
  lat: number;
  lng: number;
}

export interface WeatherRequest {
  latitude: number;
  longitude: number;
  start_time: string;
  end_time: string;
  resolution?: string;
}

const isWind = (tech: string) => tech === 'wind';

export const ExternalDataService = {
  /** Capacity factors of the technology's generic generator at the point, rounded to whole degrees. */
  getCapacityFactors({ tech_type, lat, lng }: CapacityFactorRequest): Promise<unknown> {
    return post(
      'capacity_factor',
      '/v1/voltaryne-capacity-factors',
      true,
      (apiKey, plan) => ({
        tech_type,
        generator_name: isWind(tech_type) ? 'Generic_Wind' : 'Generic_Solar',
        latitude: Math.round(lat),
        longitude: Math.round(lng),
        metadata: { api_key: apiKey, user_plan: plan },
        model_type: isWind(tech_type) ? 'wind_capacity_factor' : 'solar_pv_capacity_factor',
        data_sources: [{ data_source_type: 'historical', data_source_name: 'era5', data_source_model: 'reanalysis' }],
      }),
      'Failed to fetch capacity factors:',
    );
  },

  /** Capacity factors of a generator model at the point over a time span, from the weather service. */
  getOpenMeteoCapacityFactors(request: WeatherRequest & { model_type: string; generator_name: string }): Promise<unknown> {
    return post(
      'weather',
      '/v1/capacity-factors',
      false,
      (apiKey, plan) => ({
        metadata: { api_key: apiKey, user_plan: plan },
        model_type: request.model_type,
        generator_name: request.generator_name,
        latitude: request.latitude,
        longitude: request.longitude,
        start_time: request.start_time,
        end_time: request.end_time,
        resolution: request.resolution ?? '1H',
      }),
      'Failed to fetch capacity factors:',
    );
  },

  /** Climate variables at the point over a time span, from the weather service. */
  getOpenMeteoClimateData(request: WeatherRequest & { variables: string[] }): Promise<unknown> {
    return post(
      'weather',
      '/v1/climate-data',
      false,
      (apiKey, plan) => ({
        metadata: { api_key: apiKey, user_plan: plan },
        latitude: request.latitude,
        longitude: request.longitude,
        start_time: request.start_time,
        end_time: request.end_time,
        resolution: request.resolution ?? '1H',
        variables: request.variables,
      }),
      'Failed to fetch climate data:',
    );
  },

  getGeneratorOptions,
  getClimateVariables,
  getClimateVariableWithUnit,
  getClimateVariablesWithUnits,
  getResolutions,
};

/** The records of a service's answer: its list under "data". */
export function answerRecords(answer: unknown): Array<{ time: string } & Record<string, unknown>> {
  const data = (answer as { data?: unknown } | null)?.data;
  if (!Array.isArray(data)) throw new Error('The service answered without a list of data');
  return data as Array<{ time: string } & Record<string, unknown>>;
}
