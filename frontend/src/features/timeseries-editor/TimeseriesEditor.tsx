// The timeseries editor: one timeseries attribute of one component over the
// network's periods, drawn as a chart with a movable window. Unless
// read-only it builds a new series from a synthetic profile, a CSV file or
// the outside data services; the series is stored only on Save, into the
// current scenario. Reset to Zero turns the attribute back into a static 0.
import { BarChart3, Check, FileDown, FileUp, Lock, RefreshCw, X } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { command, errorMessage, type AttributeValue, type TimePeriod, type TimeseriesPoint, type ValidationRule } from '@/bridge';
import { Badge, Button, Input, Label, Select, SelectContent, SelectItem, SelectTrigger } from '@/components/ui';
import { useCurrentScenario, writeAttribute } from '@/features/network-manager';
import { cn } from '@/lib/utils';
import { csvFileName, importSeriesCsv, seriesCsv, type SkippedLine } from './csv';
import { EditorChart } from './EditorChart';
import { readFileText, saveCsvText } from './files';
import { OutsideDataControls, type OutsideChoices } from './OutsideDataControls';
import { mapRecordsToPeriods } from './outsideData';
import { answerRecords, ExternalDataService } from './outsideServices';
import {
  DEFAULT_PROFILE,
  generateProfile,
  networkRange,
  resolutionCode,
  startYearProblem,
  SYNTHETIC_PATTERNS,
  type NetworkRange,
  type ProfileParams,
  type SyntheticPattern,
} from './profiles';
import type { ChartRow } from './EditorChart';

export interface TimeseriesEditorProps {
  dbPath: string;
  networkId: number;
  componentId: number;
  componentName: string;
  componentType: string;
  attributeName: string;
  validationRule: ValidationRule;
  initialValue: AttributeValue | null;
  onSave(): void;
  onClose?(): void;
  readOnly?: boolean;
  lat?: number | null;
  lng?: number | null;
}

type Source = 'synthetic' | 'csv' | 'capacity_factors' | 'climate';
const SOURCE_LABELS: Record<Source, string> = {
  synthetic: 'Generate Synthetic Data',
  csv: 'Import from CSV',
  capacity_factors: 'Teravane Capacity Factors',
  climate: 'Teravane Climate Data',
};

const PATTERN_FIELDS: Record<SyntheticPattern, Array<[string, string, keyof ProfileParams]>> = {
  constant: [['Value', 'Enter constant value', 'baseValue']],
  daily_variation: [
    ['Peak Value', 'Maximum daily value', 'baseValue'],
    ['Variation Range', 'Additional variation range', 'amplitude'],
  ],
  seasonal: [
    ['Base Value', 'Average seasonal value', 'baseValue'],
    ['Seasonal Amplitude', 'Seasonal variation range', 'amplitude'],
  ],
  random_walk: [
    ['Starting Value', 'Initial random walk value', 'baseValue'],
    ['Step Size', 'Maximum random step size', 'amplitude'],
  ],
  linear_trend: [
    ['Start Value', 'Value at beginning of time axis', 'startValue'],
    ['End Value', 'Value at end of time axis', 'endValue'],
  ],
};

export function displayNameOf(rule: ValidationRule, attributeName: string): string {
  if (rule.display_name) return rule.display_name;
  return attributeName
    .replace(/_/g, ' ')
    .split(' ')
    .map((w) => (w ? w[0].toUpperCase() + w.slice(1) : w))
    .join(' ');
}

interface Notice {
  kind: 'error' | 'info';
  text: string;
}

export function TimeseriesEditor({
  dbPath,
  networkId,
  componentId,
  componentName,
  attributeName,
  validationRule: rule,
  initialValue,
  onSave,
  onClose,
  readOnly = false,
  lat = null,
  lng = null,
}: TimeseriesEditorProps) {
  const scenarioId = useCurrentScenario().current?.id ?? null;
  const displayName = displayNameOf(rule, attributeName);
  const [series, setSeries] = useState<AttributeValue | null>(initialValue);
  const [points, setPoints] = useState<TimeseriesPoint[]>([]);
  const [periods, setPeriods] = useState<TimePeriod[] | null>(null);
  const [range, setRange] = useState<NetworkRange | null>(null);
  const [source, setSource] = useState<Source>('synthetic');
  const [pattern, setPattern] = useState<SyntheticPattern>('constant');
  const [params, setParams] = useState<ProfileParams>({ ...DEFAULT_PROFILE });
  const [outside, setOutside] = useState<OutsideChoices>({ technology: 'wind', generator: 'Generic_Wind', variable: 'temperature_2m', startYear: 2020 });
  const [loading, setLoading] = useState(false);
  const [saving, setSaving] = useState(false);
  const [notice, setNotice] = useState<Notice | null>(null);
  const [skipped, setSkipped] = useState<SkippedLine[] | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  const fail = (text: string, alertText = text) => {
    console.error(text);
    setNotice({ kind: 'error', text });
    window.alert(alertText);
  };

  // Points of the series value.
  useEffect(() => {
    let live = true;
    if (series && 'Timeseries' in series) setPoints(series.Timeseries);
    else if (series && 'TimeseriesLazy' in series) {
      command('get_timeseries_attribute', { dbPath, componentId, attributeName, scenarioId })
        .then((p) => live && setPoints(p))
        .catch((e) => {
          console.error('Failed to fetch lazy timeseries data:', e);
          if (live) setPoints([]);
        });
    } else setPoints([]);
    return () => {
      live = false;
    };
  }, [series, scenarioId, dbPath, componentId, attributeName]);

  const readPeriods = useCallback(async (): Promise<TimePeriod[]> => {
    const list = await command('get_network_time_periods', { request: { db_path: dbPath, network_id: networkId } });
    setPeriods(list);
    return list;
  }, [dbPath, networkId]);

  useEffect(() => {
    if (!rule.allows_timeseries || periods !== null) return;
    setLoading(true);
    readPeriods()
      .catch((e) => {
        console.error('Failed to load time periods:', e);
        if (!readOnly) window.alert(`Failed to load time periods: ${errorMessage(e)}`);
        setPeriods([]);
      })
      .finally(() => setLoading(false));
  }, [rule.allows_timeseries, periods, readPeriods, readOnly]);

  const readRange = useCallback(async () => {
    try {
      const info = await command('get_network_info', { request: { db_path: dbPath, network_id: networkId } });
      const r = networkRange(info);
      setRange(r);
      return r;
    } catch (e) {
      console.error('Failed to read the network time range:', e);
      return null;
    }
  }, [dbPath, networkId]);

  useEffect(() => {
    void readRange();
  }, [readRange]);

  const ensurePeriods = async () => (periods && periods.length > 0 ? periods : readPeriods());

  const rows = useMemo<ChartRow[]>(() => {
    if (!periods) return [];
    const byIndex = new Map(points.map((p) => [p.period_index, p.value]));
    return [...periods]
      .sort((a, b) => a.period_index - b.period_index)
      .map((p) => ({
        period_index: p.period_index,
        value: byIndex.get(p.period_index) ?? null,
        hour: p.formatted_time || `Period ${p.period_index}`,
        timestamp: p.timestamp,
      }));
  }, [periods, points]);

  const generate = async () => {
    setLoading(true);
    try {
      const list = await ensurePeriods();
      if (list.length === 0) {
        fail('No time periods available');
        return;
      }
      setSeries({ Timeseries: generateProfile(pattern, params, list) });
      setNotice({ kind: 'info', text: `Generated ${list.length} points (${SYNTHETIC_PATTERNS.find((p) => p.value === pattern)?.label}).` });
    } catch (e) {
      fail(`Failed to load time periods: ${errorMessage(e)}`);
    } finally {
      setLoading(false);
    }
  };

  const exportTemplate = async () => {
    try {
      const list = await ensurePeriods();
      if (list.length === 0) {
        fail('No time periods available');
        return;
      }
      const name = csvFileName(displayName, 'template');
      const where = await saveCsvText(name, seriesCsv(displayName, list));
      if (where) setNotice({ kind: 'info', text: where === 'download' ? `Downloaded ${name}` : `Saved ${where}` });
    } catch (e) {
      fail(`Failed to export CSV template: ${errorMessage(e)}`);
    }
  };

  const importCsv = async (file: File) => {
    try {
      const text = await readFileText(file);
      if (text.trim() === '') return;
      const held = periods ?? [];
      const result = importSeriesCsv(text, held);
      setSkipped(result.skipped);
      if (result.points.length === 0) {
        fail('No valid data points found in CSV');
        return;
      }
      if (result.points.length !== held.length) {
        fail(`CSV time axis mismatch! Network has ${held.length} periods but CSV has ${result.points.length} data points.`);
        return;
      }
      setSeries({ Timeseries: result.points });
      setNotice({ kind: 'info', text: `Imported ${result.points.length} points from ${file.name}.` });
      if (fileInput.current) fileInput.current.value = '';
    } catch (e) {
      fail(`Failed to import CSV: ${errorMessage(e)}`);
    }
  };

  const fetchOutside = async (kind: 'capacity_factors' | 'climate') => {
    const r = await readRange();
    if (!r) {
      fail('Failed to get network time range');
      return;
    }
    const { startYear, technology, generator, variable } = outside;
    const problem = startYearProblem(startYear, r.years);
    if (problem) {
      fail(problem);
      return;
    }
    if (lat === null || lng === null) return;
    setLoading(true);
    setNotice(null);
    const request = {
      latitude: lat,
      longitude: lng,
      start_time: `${startYear}-01-01`,
      end_time: `${startYear + r.years}-01-01`,
      resolution: resolutionCode(r.resolution),
    };
    const title = kind === 'capacity_factors' ? 'Failed to fetch capacity factors' : 'Failed to fetch climate data';
    try {
      const answer =
        kind === 'capacity_factors'
          ? await ExternalDataService.getOpenMeteoCapacityFactors({
              ...request,
              model_type: technology === 'wind' ? 'wind_capacity_factor' : 'solar_pv_capacity_factor',
              generator_name: generator,
            })
          : await ExternalDataService.getOpenMeteoClimateData({ ...request, variables: [variable] });
      const list = await ensurePeriods();
      if (list.length === 0) {
        fail('No time periods available for this network.');
        return;
      }
      const key = kind === 'capacity_factors' ? 'capacity_factor' : variable;
      const values = mapRecordsToPeriods(answerRecords(answer), key, list, r.resolution);
      setSeries({ Timeseries: list.map((p, i) => ({ timestamp: p.timestamp, period_index: p.period_index, value: values[i] })) });
    } catch (e) {
      // A failure raised here in the page says what it is; a service's answer is told in the notice.
      fail(e instanceof Error ? e.message : `${title}: ${errorMessage(e)}`, e instanceof Error ? e.message : title);
    } finally {
      setLoading(false);
    }
  };

  const save = async () => {
    setSaving(true);
    try {
      let list: TimeseriesPoint[];
      if (series && 'Timeseries' in series) list = series.Timeseries;
      else if (series && 'TimeseriesLazy' in series) list = points;
      else throw 'Cannot save non-timeseries data in timeseries editor';
      // A period without a value (one read as NaN) cannot be stored: say which, rather than send it.
      const timeseries = list.map(({ timestamp, period_index, value }) => {
        if (value === null) throw `period ${period_index} has no value`;
        return { timestamp: Number(timestamp), period_index, value };
      });
      await command('set_timeseries_attribute', { dbPath, componentId, attributeName, timeseries, scenarioId });
      onSave();
    } catch (e) {
      fail(`Failed to save: ${errorMessage(e)}`);
    } finally {
      setSaving(false);
    }
  };

  const resetToZero = async () => {
    const zero = ['float', 'number', 'int', 'integer'].includes(rule.data_type) ? 0 : rule.data_type === 'boolean' ? false : '';
    try {
      await writeAttribute(dbPath, componentId, rule, attributeName, zero, scenarioId);
      onSave();
      onClose?.();
    } catch (e) {
      fail(`Failed to reset to static: ${errorMessage(e)}`);
    }
  };

  const isSeries = !!series && ('Timeseries' in series || 'TimeseriesLazy' in series);
  const outsideOffered = lat !== null && lng !== null && lat !== 0 && lng !== 0;
  const sources: Source[] = outsideOffered ? ['synthetic', 'csv', 'capacity_factors', 'climate'] : ['synthetic', 'csv'];
  const years = range?.years ?? 1;

  return (
    <div data-testid="timeseries-editor" className="flex h-full flex-col">
      <div className={cn('flex items-center gap-2 border-b px-4 py-2', readOnly && 'bg-muted/40')}>
        <h3 className="text-base font-semibold">{displayName}</h3>
        {readOnly && (
          <Badge variant="secondary" className="gap-1">
            <Lock className="h-3 w-3" /> READ-ONLY
          </Badge>
        )}
        <div className="ml-auto flex items-center gap-2">
          {!readOnly && (
            <>
              {isSeries && (
                <Button variant="outline" size="sm" onClick={() => void resetToZero()}>
                  <BarChart3 /> Reset to Zero
                </Button>
              )}
              <Button size="sm" disabled={saving || !series} onClick={() => void save()}>
                {saving ? <RefreshCw className="animate-spin" /> : <Check />} Save
              </Button>
            </>
          )}
          {onClose && (
            <Button variant="ghost" size="sm" aria-label="Close" onClick={onClose}>
              <X />
            </Button>
          )}
        </div>
      </div>
      <div className="flex min-h-0 flex-1">
        {!readOnly && (
          <div className="flex w-[320px] shrink-0 flex-col gap-3 overflow-auto border-r p-3 text-sm">
            <div className="space-y-1">
              <Label>Data Source</Label>
              <Select value={source} onValueChange={(v) => setSource(v as Source)}>
                <SelectTrigger aria-label="Data source">{SOURCE_LABELS[source] ?? 'Unknown Source'}</SelectTrigger>
                <SelectContent>
                  {sources.map((s) => (
                    <SelectItem key={s} value={s}>
                      {SOURCE_LABELS[s]}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            </div>

            {source === 'synthetic' && (
              <>
                <div className="space-y-1">
                  <Label>Pattern</Label>
                  <Select value={pattern} onValueChange={(v) => setPattern(v as SyntheticPattern)}>
                    <SelectTrigger aria-label="Pattern">{SYNTHETIC_PATTERNS.find((p) => p.value === pattern)?.label}</SelectTrigger>
                    <SelectContent>
                      {SYNTHETIC_PATTERNS.map((p) => (
                        <SelectItem key={p.value} value={p.value}>
                          {p.label}
                        </SelectItem>
                      ))}
                    </SelectContent>
                  </Select>
                </div>
                {PATTERN_FIELDS[pattern].map(([label, placeholder, key]) => (
                  <div key={key} className="space-y-1">
                    <Label htmlFor={`param-${key}`}>{label}</Label>
                    <Input
                      id={`param-${key}`}
                      type="number"
                      placeholder={placeholder}
                      value={String(params[key])}
                      onChange={(e) => {
                        const n = Number.parseFloat(e.target.value);
                        setParams((p) => ({ ...p, [key]: Number.isFinite(n) ? n : 0 }));
                      }}
                    />
                  </div>
                ))}
                <Button disabled={loading} onClick={() => void generate()}>
                  <RefreshCw /> Generate
                </Button>
              </>
            )}

            {source === 'csv' && (
              <>
                <Button variant="outline" disabled={loading} onClick={() => void exportTemplate()}>
                  <FileDown /> Export Template
                </Button>
                <div className="space-y-0.5 text-xs text-muted-foreground">
                  <div>1. Export CSV template</div>
                  <div>2. Fill in values after the comma</div>
                  <div>3. Import the completed CSV file</div>
                </div>
                <Button variant="outline" disabled={loading} onClick={() => fileInput.current?.click()}>
                  <FileUp /> Import CSV File
                </Button>
                <input
                  ref={fileInput}
                  data-testid="csv-file-input"
                  type="file"
                  accept=".csv"
                  className="hidden"
                  onChange={(e) => {
                    const file = e.target.files?.[0];
                    if (file) void importCsv(file);
                  }}
                />
              </>
            )}

            {(source === 'capacity_factors' || source === 'climate') && (
              <OutsideDataControls
                source={source}
                choices={outside}
                onChange={setOutside}
                lat={lat}
                lng={lng}
                years={years}
                loading={loading}
                onFetch={() => void fetchOutside(source)}
              />
            )}

            {notice && (
              <div
                data-testid="editor-notice"
                role={notice.kind === 'error' ? 'alert' : 'status'}
                className={cn(
                  'whitespace-pre-wrap break-words rounded border px-2 py-1.5 text-xs',
                  notice.kind === 'error' ? 'border-destructive/50 bg-destructive/10 text-destructive' : 'bg-muted/50',
                )}
              >
                {notice.text}
              </div>
            )}
            {skipped && skipped.length > 0 && (
              <div data-testid="csv-import-report" className="rounded border px-2 py-1.5 text-xs">
                <div className="mb-1 font-medium">
                  {skipped.length} line{skipped.length === 1 ? '' : 's'} skipped
                </div>
                <ul className="max-h-32 space-y-0.5 overflow-auto">
                  {skipped.map((s) => (
                    <li key={s.line}>
                      Line {s.line}: {s.reason}
                    </li>
                  ))}
                </ul>
              </div>
            )}
            <div className="mt-auto text-xs text-muted-foreground" data-testid="point-count">
              {points.length} data points
            </div>
          </div>
        )}

        <EditorChart
          rows={rows}
          hasPoints={points.length > 0}
          loading={loading && periods === null}
          readOnly={readOnly}
          displayName={displayName}
          unit={rule.unit}
          exportFilename={`${componentName || 'component'}_${attributeName}_timeseries`}
        />
      </div>
    </div>
  );
}
