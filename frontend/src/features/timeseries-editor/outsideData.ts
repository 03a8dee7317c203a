// Outside data for a series: the choices the outside data services offer
// (generator models, climate variables with their units, resolutions), how
// they are named on screen, and the mapping of a service's records onto the
// network's periods. The services' client is outsideServices.ts.
import type { TimePeriod } from '@/bridge';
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
