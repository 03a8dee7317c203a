import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import { ExternalDataService } from './outsideServices';

let fake: FakeBridge;
let settings: Record<string, string>;
let errors: unknown[][];

beforeEach(() => {
  fake = installFakeBridge();
  settings = { capacity_factor_api_key: 'cf-secret-1', weather_api_key: 'wx-secret-2' };
  fake.handle('get_user_setting', ({ key }) => {
    if (!(key in settings)) throw `Setting '${key}' not found`;
    return settings[key];
  });
  fake.handle('http_request', () => ({ data: [] }));
  errors = [];
  vi.spyOn(console, 'error').mockImplementation((...args) => void errors.push(args));
});
afterEach(() => {
  installBridge(null);
  vi.restoreAllMocks();
});

const sent = () => fake.calls('http_request').map((c) => c.args as { method: string; url: string; headers: Record<string, string>; body: string });

describe('ExternalDataService', () => {
  const where = { latitude: 59.33, longitude: 18.07, start_time: '2020-01-01', end_time: '2021-01-01' };
  it.each([
    {
      operation: 'getCapacityFactors (solar, coordinates rounded to whole degrees)',
      call: () => ExternalDataService.getCapacityFactors({ tech_type: 'solar', lat: 59.5, lng: -18.6 }),
      url: 'https://capacity-factors.teravane.com/v1/voltaryne-capacity-factors',
      headers: { 'Content-Type': 'application/json', 'X-API-Key': 'cf-secret-1' },
      body:
        '{"tech_type":"solar","generator_name":"Generic_Solar","latitude":60,"longitude":-19,' +
        '"metadata":{"api_key":"cf-secret-1","user_plan":"free"},"model_type":"solar_pv_capacity_factor",' +
        '"data_sources":[{"data_source_type":"historical","data_source_name":"era5","data_source_model":"reanalysis"}]}',
    },
    {
      operation: 'getCapacityFactors (wind)',
      call: () => ExternalDataService.getCapacityFactors({ tech_type: 'wind', lat: 10.2, lng: 20.4 }),
      url: 'https://capacity-factors.teravane.com/v1/voltaryne-capacity-factors',
      headers: { 'Content-Type': 'application/json', 'X-API-Key': 'cf-secret-1' },
      body:
        '{"tech_type":"wind","generator_name":"Generic_Wind","latitude":10,"longitude":20,' +
        '"metadata":{"api_key":"cf-secret-1","user_plan":"free"},"model_type":"wind_capacity_factor",' +
        '"data_sources":[{"data_source_type":"historical","data_source_name":"era5","data_source_model":"reanalysis"}]}',
    },
    {
      operation: 'getOpenMeteoCapacityFactors (resolution "1H" when not given)',
      call: () => ExternalDataService.getOpenMeteoCapacityFactors({ ...where, model_type: 'wind_capacity_factor', generator_name: 'Vestas_V90_3MW' }),
      url: 'https://weather.teravane.com/v1/capacity-factors',
      headers: { 'Content-Type': 'application/json' },
      body:
        '{"metadata":{"api_key":"wx-secret-2","user_plan":"free"},"model_type":"wind_capacity_factor","generator_name":"Vestas_V90_3MW",' +
        '"latitude":59.33,"longitude":18.07,"start_time":"2020-01-01","end_time":"2021-01-01","resolution":"1H"}',
    },
    {
      operation: 'getOpenMeteoClimateData',
      call: () => ExternalDataService.getOpenMeteoClimateData({ ...where, resolution: '1D', variables: ['wind_speed_10m'] }),
      url: 'https://weather.teravane.com/v1/climate-data',
      headers: { 'Content-Type': 'application/json' },
      body:
        '{"metadata":{"api_key":"wx-secret-2","user_plan":"free"},"latitude":59.33,"longitude":18.07,' +
        '"start_time":"2020-01-01","end_time":"2021-01-01","resolution":"1D","variables":["wind_speed_10m"]}',
    },
  ])('$operation posts its body, fields in order, to the default address', async ({ call, url, headers, body }) => {
    await expect(call()).resolves.toEqual({ data: [] });
    expect(sent()).toEqual([{ method: 'POST', url, headers, body }]);
  });

  it('takes the addresses and the plan from the settings, read before each request', async () => {
    Object.assign(settings, { weather_api_url: 'http://127.0.0.1:9100/teravane/', capacity_factor_api_url: ' https://cf.example.org ', outside_data_plan: 'pro' });
    await ExternalDataService.getOpenMeteoClimateData({ ...where, variables: ['precipitation'] });
    await ExternalDataService.getCapacityFactors({ tech_type: 'wind', lat: 1, lng: 2 });
    expect(sent().map((r) => r.url)).toEqual(['http://127.0.0.1:9100/teravane/v1/climate-data', 'https://cf.example.org/v1/voltaryne-capacity-factors']);
    expect(sent().map((r) => JSON.parse(r.body).metadata.user_plan)).toEqual(['pro', 'pro']);
    settings.outside_data_plan = 'team';
    await ExternalDataService.getCapacityFactors({ tech_type: 'wind', lat: 1, lng: 2 });
    expect(JSON.parse(sent()[2].body).metadata.user_plan).toBe('team');
  });

  it.each([
    ['no key stored', undefined],
    ['a blank key', '   '],
  ])('with %s nothing is sent and the failure says where to add one', async (_case, key) => {
    if (key === undefined) delete settings.weather_api_key;
    else settings.weather_api_key = key;
    await expect(ExternalDataService.getOpenMeteoClimateData({ ...where, variables: ['cloud_cover'] })).rejects.toThrow(
      'No API key is set for the Teravane weather service: add it in Settings.',
    );
    expect(sent()).toEqual([]);
    expect(errors[0][0]).toBe('Failed to fetch climate data:');
  });

  it('a refusal reaches the caller and the console without the key', async () => {
    fake.handle('http_request', () => {
      throw 'HTTP 401 Unauthorized - {"detail":"unknown key cf-secret-1"}';
    });
    const failure = await ExternalDataService.getCapacityFactors({ tech_type: 'wind', lat: 1, lng: 2 }).catch((e: unknown) => e);
    expect(failure).toBe('HTTP 401 Unauthorized - {"detail":"unknown key [key]"}');
    expect(errors).toEqual([['Failed to fetch capacity factors:', 'HTTP 401 Unauthorized - {"detail":"unknown key [key]"}']]);
  });
});
