// Climate variables and a climate time series at a point, asked of the
// analysis backend's climate endpoints through the native `http_request`
// command. The map view hosts it with the point's coordinates.
import { Cloud, CloudRain, Loader2, Sun, Thermometer, Wind, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { command, errorMessage } from '@/bridge';
import { Button, Input, Label } from '@/components/ui';
import { ChartCard } from '@/components/ui/chart-card';

export interface ClimateDataDialogProps {
  isOpen: boolean;
  onClose(): void;
  latitude: number;
  longitude: number;
}

type DatasetType = 'forecast' | 'analysis';

interface ClimateSeries {
  variable: string;
  unit?: string | null;
  times: string[];
  values: Array<number | null>;
}

const isoDate = (d: Date) => d.toISOString().slice(0, 10);
const startTimes = (type: DatasetType): [string, string] => {
  if (type === 'analysis') return ['2024-05-02T12:00', '2024-06-01T12:00'];
  const today = new Date();
  return [isoDate(new Date(today.getTime() - 30 * 86_400_000)), isoDate(today)];
};

/** The hovered point: "Index i: time", then its value with the unit. */
function ClimateTooltip({
  active,
  payload,
  unit,
}: {
  active?: boolean;
  payload?: ReadonlyArray<{ payload?: { index: number; time?: string; value: number | null } }>;
  unit?: string | null;
}) {
  const point = active ? payload?.[0]?.payload : undefined;
  if (!point) return null;
  return (
    <div className="rounded border bg-popover px-2 py-1 text-xs text-popover-foreground shadow">
      <div>
        Index {point.index}: {point.time ?? 'N/A'}
      </div>
      <div>
        {point.value ?? 'N/A'}
        {unit ? ` ${unit}` : ''}
      </div>
    </div>
  );
}

function VariableIcon({ name }: { name: string }) {
  const n = name.toLowerCase();
  if (n.includes('temperature')) return <Thermometer className="h-4 w-4" />;
  if (n.includes('wind')) return <Wind className="h-4 w-4" />;
  if (n.includes('precipitation') || n.includes('rain')) return <CloudRain className="h-4 w-4" />;
  if (n.includes('radiation') || n.includes('solar')) return <Sun className="h-4 w-4" />;
  return <Cloud className="h-4 w-4" />;
}

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

/** Asks one climate endpoint; rejects with the answer's own text (e.g. "HTTP 501 ... not offered"). */
async function climateRequest(method: 'GET' | 'POST', path: string, body?: Record<string, unknown>): Promise<unknown> {
  const base = await command('get_backend_base_url');
  return command('http_request', {
    method,
    url: `${base}${path}`,
    headers: { 'Content-Type': 'application/json' },
    body: body ? JSON.stringify(body) : null,
  });
}

export function ClimateDataDialog({ isOpen, onClose, latitude, longitude }: ClimateDataDialogProps) {
  const [datasetType, setDatasetType] = useState<DatasetType>('forecast');
  const [email, setEmail] = useState('');
  const [variables, setVariables] = useState<string[]>([]);
  const [variable, setVariable] = useState('');
  const [[start, end], setTimes] = useState<[string, string]>(() => startTimes('forecast'));
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [detail, setDetail] = useState<string | null>(null);
  const [result, setResult] = useState<Record<string, unknown> | null>(null);
  const [series, setSeries] = useState<ClimateSeries | null>(null);

  useEffect(() => {
    if (!isOpen) return;
    let live = true;
    setLoading(true);
    setError(null);
    setDetail(null);
    const query = new URLSearchParams({ dataset_type: datasetType });
    if (email) query.set('email', email);
    climateRequest('GET', `/api/climate/variables?${query}`)
      .then((answer) => {
        if (!live) return;
        if (isObject(answer) && Array.isArray(answer.variables)) {
          const names = answer.variables.map((v) => String(isObject(v) ? v.name : v));
          setVariables(names);
          setVariable(names[0] ?? '');
        }
      })
      .catch((e) => {
        if (!live) return;
        setError('Failed to load climate variables. Please check your connection.');
        setDetail(errorMessage(e));
      })
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
    // The e-mail is read when the dataset type changes, not on every key.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isOpen, datasetType]);

  if (!isOpen) return null;

  const submit = async () => {
    if (start && end && !(start < end)) {
      setError('Start time must be before end time');
      return;
    }
    if (!variable) return;
    setLoading(true);
    setError(null);
    setDetail(null);
    setResult(null);
    setSeries(null);
    const body: Record<string, unknown> = { variable, latitude, longitude, dataset_type: datasetType };
    if (start) body.start_time = start;
    if (end) body.end_time = end;
    if (email) body.email = email;
    try {
      const data = await climateRequest('POST', '/api/climate/data', body);
      if (isObject(data) && 'variable' in data) setResult(data);
      const ts = await Promise.race([
        climateRequest('POST', '/api/climate/timeseries', body),
        new Promise<never>((_, reject) => setTimeout(() => reject('The climate time series took longer than 30 seconds'), 30_000)),
      ]);
      if (isObject(ts) && 'variable' in ts) setSeries(ts as unknown as ClimateSeries);
    } catch (e) {
      setError('Failed to fetch climate data. Please try again.');
      setDetail(errorMessage(e));
    } finally {
      setLoading(false);
    }
  };

  const dateType = datasetType === 'forecast' ? 'date' : 'datetime-local';
  const word = datasetType === 'forecast' ? 'Date' : 'Time';

  return (
    <div className="fixed inset-0 z-[150] flex items-center justify-center bg-black/50" onClick={(e) => e.target === e.currentTarget && onClose()}>
      <div data-testid="climate-dialog" role="dialog" className="relative max-h-[90vh] w-[90%] max-w-[800px] overflow-auto rounded-lg bg-background p-6 shadow-xl">
        <button type="button" aria-label="Close" className="absolute right-3 top-3" onClick={onClose}>
          <X className="h-4 w-4" />
        </button>
        <h2 className="mb-3 text-lg font-semibold">Climate Data</h2>
        <div className="mb-4 rounded border bg-muted/40 p-3 text-xs">
          <div className="font-medium">Dataset Information:</div>
          <div>
            • <b>Forecast:</b> 2021-05-01T00:00 to Present (0-120 hours lead time)
          </div>
          <div>
            • <b>Analysis:</b> 2015-01-15T00:00 to 2024-07-01T00:00
          </div>
          <div>• All timestamps are in UTC</div>
        </div>
        <div className="grid grid-cols-2 gap-3 text-sm">
          <div className="space-y-1">
            <Label htmlFor="climate-type">Dataset Type</Label>
            <select
              id="climate-type"
              className="h-9 w-full rounded-md border border-input bg-transparent px-2"
              value={datasetType}
              onChange={(e) => {
                const t = e.target.value as DatasetType;
                setDatasetType(t);
                setTimes(startTimes(t));
              }}
            >
              <option value="forecast">Forecast</option>
              <option value="analysis">Analysis</option>
            </select>
          </div>
          <div className="space-y-1">
            <Label htmlFor="climate-email">Email (optional)</Label>
            <Input id="climate-email" type="email" placeholder="name@example.com" value={email} onChange={(e) => setEmail(e.target.value)} />
          </div>
          <div className="col-span-2 space-y-1">
            <Label htmlFor="climate-variable">Variable</Label>
            <div className="flex items-center gap-2">
              <select
                id="climate-variable"
                className="h-9 w-full rounded-md border border-input bg-transparent px-2"
                disabled={loading && variables.length === 0}
                value={variable}
                onChange={(e) => setVariable(e.target.value)}
              >
                <option value="">Select a variable...</option>
                {variables.map((v) => (
                  <option key={v} value={v}>
                    {v}
                  </option>
                ))}
              </select>
              {loading && variables.length === 0 && <Loader2 className="h-4 w-4 animate-spin" />}
            </div>
          </div>
          <div className="space-y-1">
            <Label htmlFor="climate-start">Start {word}</Label>
            <Input id="climate-start" type={dateType} value={start} onChange={(e) => setTimes([e.target.value, end])} />
          </div>
          <div className="space-y-1">
            <Label htmlFor="climate-end">End {word}</Label>
            <Input id="climate-end" type={dateType} value={end} onChange={(e) => setTimes([start, e.target.value])} />
          </div>
        </div>
        <Button className="mt-4" disabled={loading || !variable} onClick={() => void submit()}>
          {loading && <Loader2 className="animate-spin" />} Get Data
        </Button>
        {error && (
          <div data-testid="climate-error" role="alert" className="mt-3 rounded border border-red-300 bg-red-50 p-3 text-sm text-red-700">
            <div>{error}</div>
            {detail && <div className="mt-1 text-xs">{detail}</div>}
          </div>
        )}
        {result && (
          <div className="mt-4 rounded border p-3 text-sm">
            <div className="flex items-center gap-2 font-medium">
              <VariableIcon name={String(result.variable)} /> {String(result.variable)}
            </div>
            {series && (
              <div className="mt-3">
                <div className="mb-1 font-medium">Time Series</div>
                {series.times.length === 0 ? (
                  <div className="text-muted-foreground">No time series data available</div>
                ) : (
                  <>
                    <div className="mb-1 text-xs font-medium">Time Series Plot</div>
                    <ChartCard
                      noCard
                      data={series.times.map((time, index) => ({ index, time, value: series.values[index] ?? null }))}
                      series={[{ key: 'value', label: series.variable, color: '#3b82f6', strokeWidth: 2, dot: { r: 4 } }]}
                      xAxisKey="index"
                      xAxisLabel="Time Index"
                      yAxisLabel={series.unit ? `${series.variable} (${series.unit})` : series.variable}
                      height={300}
                      showExportButtons={false}
                      dashedGrid
                      customTooltip={<ClimateTooltip unit={series.unit} />}
                    />
                  </>
                )}
              </div>
            )}
          </div>
        )}
      </div>
    </div>
  );
}
