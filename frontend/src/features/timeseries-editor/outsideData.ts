// Outside data for a series: capacity factors and climate variables at a
// point, asked of the analysis backend's climate endpoints through the
// native `http_request` command (the page makes no HTTP request of its own),
// and the mapping of the answer's records onto the network's periods.
import { command, type TimePeriod } from '@/bridge';
import { utcParts } from './profiles';

const WIND_GENERATORS = [
  'Generic_Wind',
  'Bonus_B1000_1000kW',
  'Enercon_E101_3000kW',
  'Enercon_E126_7500kW',
  'Enercon_E82_3000kW',
  'Siemens_SWT_107_3600kW',
  'Siemens_SWT_2300kW',
  'Suzlon_S82_1.5_MW',
  'Vestas_V112_3MW',
  'Vestas_V112_3MW_offshore',
  'Vestas_V164_7MW_offshore',
  'Vestas_V25_200kW',
  'Vestas_V47_660kW',
  'Vestas_V66_1750kW',
  'Vestas_V80_2MW_gridstreamer',
  'Vestas_V90_3MW',
];
const SOLAR_GENERATORS = ['CSi', 'CdTe', 'KANENA', 'Generic_Solar'];

const UNITS: Record<string, string> = {
  temperature_2m: '°C',
  apparent_temperature: '°C',
  wet_bulb_temperature_2m: '°C',
  wind_speed_10m: 'km/h',
  wind_direction_10m: '°',
  surface_pressure: 'hPa',
  shortwave_radiation: 'W/m²',
  direct_radiation: 'W/m²',
  diffuse_radiation: 'W/m²',
  relative_humidity_2m: '%',
  precipitation: 'mm',
  cloud_cover: '%',
  capacity_factor: 'fraction',
};
const CLIMATE_VARIABLES = Object.keys(UNITS).filter((v) => v !== 'capacity_factor');

export const getGeneratorOptions = (technology: string) => (technology === 'wind' ? [...WIND_GENERATORS] : [...SOLAR_GENERATORS]);
export const getClimateVariables = () => [...CLIMATE_VARIABLES];
export const getClimateVariableWithUnit = (variable: string) => (UNITS[variable] ? `${variable} (${UNITS[variable]})` : variable);
export const getClimateVariablesWithUnits = () => CLIMATE_VARIABLES.map(getClimateVariableWithUnit);
export const getResolutions = () => ['30T', '1H', '6H', '1D', '7D', '1M', '1Y'];

const titleWords = (text: string) =>
  text
    .replace(/_/g, ' ')
    .split(' ')
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(' ');

/** "Vestas_V80_2MW_gridstreamer" → "Vestas V80 2MW Gridstreamer". */
export function formatGeneratorName(name: string): string {
  return titleWords(name).replace(/Mw/g, 'MW').replace(/Kw/g, 'kW').replace(/Swt/g, 'SWT');
}

/** "temperature_2m (°C)" → "Temperature 2m (°C)". */
export function formatVariable(text: string): string {
  const m = /^(\S+) (\(.*\))$/.exec(text);
  return m ? `${titleWords(m[1])} ${m[2]}` : titleWords(text);
}

export type OutsideRecord = { time: string } & Record<string, unknown>;

/** The lookup key of a record's time text: "MM-DD" for daily networks, else "MM-DD-HH". */
function recordKey(time: string, daily: boolean): string | null {
  const m = /^\d{4}-(\d{2})-(\d{2})(?:[T ](\d{2}))?/.exec(time);
  if (!m) return null;
  return daily ? `${m[1]}-${m[2]}` : `${m[1]}-${m[2]}-${m[3] ?? '00'}`;
}

const pad = (n: number) => String(n).padStart(2, '0');

/**
 * One value per period from the records' values under `valueKey`, matched by
 * month, day (and hour unless the resolution is daily); 29 February falls
 * back on 28 February; a period without a record gets 0.
 */
export function mapRecordsToPeriods(
  records: readonly OutsideRecord[],
  valueKey: string,
  periods: readonly TimePeriod[],
  resolution: string,
): number[] {
  const daily = resolution.includes('D');
  const byKey = new Map<string, number>();
  for (const r of records) {
    const key = recordKey(String(r.time), daily);
    const v = Number(r[valueKey]);
    if (key !== null) byKey.set(key, Number.isFinite(v) ? v : 0);
  }
  let matched = 0;
  const misses: string[] = [];
  const values = periods.map((p) => {
    const { month, day, hour } = utcParts(p.timestamp);
    const key = daily ? `${pad(month)}-${pad(day)}` : `${pad(month)}-${pad(day)}-${pad(hour)}`;
    let v = byKey.get(key);
    if (v === undefined && month === 2 && day === 29) v = byKey.get(daily ? '02-28' : `02-28-${pad(hour)}`);
    if (v === undefined) {
      if (misses.length < 5) misses.push(key);
      return 0;
    }
    matched++;
    return v;
  });
  console.log(`Outside data: ${matched} periods matched, ${periods.length - matched} missing`, misses);
  return values;
}

/** The answer of the backend's climate time series: parallel lists of times and values. */
interface ClimateSeries {
  variable: string;
  unit?: string | null;
  times: string[];
  values: Array<number | null>;
}

function toRecords(answer: unknown, key: string): OutsideRecord[] {
  const series = answer as ClimateSeries | null;
  if (!series || !Array.isArray(series.times) || !Array.isArray(series.values)) throw 'The climate service answered no time series';
  return series.times.map((time, i) => ({ time, [key]: series.values[i] }));
}

export interface OutsideRequest {
  latitude: number;
  longitude: number;
  start_time: string;
  end_time: string;
  resolution?: string;
}

async function postTimeseries(body: Record<string, unknown>): Promise<unknown> {
  const base = await command('get_backend_base_url');
  return command('http_request', {
    method: 'POST',
    url: `${base}/api/climate/timeseries`,
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body),
  });
}

export const ExternalDataService = {
  /** Capacity factors of a generator model at a point: records {time, capacity_factor}. */
  async getCapacityFactors(request: OutsideRequest & { model_type: string; generator_name: string }): Promise<OutsideRecord[]> {
    try {
      const answer = await postTimeseries({
        variable: 'capacity_factor',
        dataset_type: 'analysis',
        model_type: request.model_type,
        generator_name: request.generator_name,
        latitude: request.latitude,
        longitude: request.longitude,
        start_time: request.start_time,
        end_time: request.end_time,
        resolution: request.resolution ?? '1H',
      });
      return toRecords(answer, 'capacity_factor');
    } catch (error) {
      console.error('Failed to fetch capacity factors:', error);
      throw error;
    }
  },

  /** One climate variable at a point: records {time, [variable]}. */
  async getClimateData(request: OutsideRequest & { variable: string }): Promise<OutsideRecord[]> {
    try {
      const answer = await postTimeseries({
        variable: request.variable,
        dataset_type: 'analysis',
        latitude: request.latitude,
        longitude: request.longitude,
        start_time: request.start_time,
        end_time: request.end_time,
        resolution: request.resolution ?? '1H',
      });
      return toRecords(answer, request.variable);
    } catch (error) {
      console.error('Failed to fetch climate data:', error);
      throw error;
    }
  },
};
