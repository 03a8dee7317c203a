// The editor's controls for the two outside sources: the capacity factors
// of a technology's generator model, or one climate variable, at the
// component's point from a start year on; and the button that fetches them.
import { Activity, Loader2, Zap } from 'lucide-react';
import { Button, Label, Select, SelectContent, SelectItem, SelectTrigger } from '@/components/ui';
import { formatGeneratorName, formatVariable, getClimateVariables, getClimateVariableWithUnit, getGeneratorOptions } from './outsideData';

/** The start years offered: 2023 down to 1940. */
const START_YEARS = Array.from({ length: 84 }, (_, i) => 2023 - i);

export interface OutsideChoices {
  technology: string;
  generator: string;
  variable: string;
  startYear: number;
}

export interface OutsideDataControlsProps {
  source: 'capacity_factors' | 'climate';
  choices: OutsideChoices;
  onChange(choices: OutsideChoices): void;
  lat: number | null;
  lng: number | null;
  /** The network's length in years (1 until read). */
  years: number;
  loading: boolean;
  onFetch(): void;
}

export function OutsideDataControls({ source, choices, onChange, lat, lng, years, loading, onFetch }: OutsideDataControlsProps) {
  const { technology, generator, variable, startYear } = choices;
  const set = (change: Partial<OutsideChoices>) => onChange({ ...choices, ...change });
  const yearOk = startYear >= 1940 && startYear <= 2023;
  const formattedVariable = formatVariable(getClimateVariableWithUnit(variable));
  const ready = !loading && lat !== null && lng !== null && yearOk;

  return (
    <>
      {source === 'capacity_factors' ? (
        <>
          <div className="space-y-1">
            <Label>Technology</Label>
            <Select value={technology} onValueChange={(v) => set({ technology: v, generator: v === 'wind' ? 'Generic_Wind' : 'Generic_Solar' })}>
              <SelectTrigger aria-label="Technology">
                {technology === 'wind' ? 'Wind' : technology === 'solar' ? 'Solar PV' : 'Select technology type...'}
              </SelectTrigger>
              <SelectContent>
                <SelectItem value="wind">Wind</SelectItem>
                <SelectItem value="solar">Solar PV</SelectItem>
              </SelectContent>
            </Select>
          </div>
          <div className="space-y-1">
            <Label>Generator</Label>
            <Select value={generator} onValueChange={(v) => set({ generator: v })}>
              <SelectTrigger aria-label="Generator">{formatGeneratorName(generator)}</SelectTrigger>
              <SelectContent>
                {getGeneratorOptions(technology).map((g) => (
                  <SelectItem key={g} value={g}>
                    {formatGeneratorName(g)}
                  </SelectItem>
                ))}
              </SelectContent>
            </Select>
          </div>
        </>
      ) : (
        <div className="space-y-1">
          <Label>Variable</Label>
          <Select value={variable} onValueChange={(v) => set({ variable: v })}>
            <SelectTrigger aria-label="Variable">{formattedVariable}</SelectTrigger>
            <SelectContent>
              {getClimateVariables().map((v) => (
                <SelectItem key={v} value={v}>
                  {formatVariable(getClimateVariableWithUnit(v))}
                </SelectItem>
              ))}
            </SelectContent>
          </Select>
        </div>
      )}
      <div className="space-y-1">
        <Label>Start Year</Label>
        <Select value={String(startYear)} onValueChange={(v) => set({ startYear: Number(v) })}>
          <SelectTrigger aria-label="Start year">{startYear ? String(startYear) : 'Select start year...'}</SelectTrigger>
          <SelectContent>
            {START_YEARS.map((y) => (
              <SelectItem key={y} value={String(y)}>
                {y}
              </SelectItem>
            ))}
          </SelectContent>
        </Select>
      </div>
      <div className="space-y-0.5 text-xs text-muted-foreground">
        <div>Latitude: {lat === null ? 'Not set' : lat.toFixed(4)}</div>
        <div>Longitude: {lng === null ? 'Not set' : lng.toFixed(4)}</div>
        {source === 'climate' && <div>Variable: {formattedVariable}</div>}
        <div>
          Start Year: {startYear} (data from {startYear}-{startYear + years})
        </div>
      </div>
      {source === 'capacity_factors' ? (
        <Button disabled={!ready || !generator} onClick={onFetch}>
          {loading ? <Loader2 className="animate-spin" /> : <Zap />} Fetch Capacity Factors
        </Button>
      ) : (
        <Button disabled={!ready || !variable} onClick={onFetch}>
          {loading ? <Loader2 className="animate-spin" /> : <Activity />} Fetch Climate Data
        </Button>
      )}
    </>
  );
}
