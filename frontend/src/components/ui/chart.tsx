// The chart container and its parts, over recharts: `Chart` gives its
// children a configuration (series key → label and colour) and a CSS colour
// variable per series (--color-KEY, for the light and the dark theme), so a
// series is drawn in `var(--color-KEY)`; `ChartTooltip` and `ChartLegend` are
// the contents of recharts' Tooltip and Legend that read that configuration.
// Loaded only with the views that draw charts (not exported from the kit's
// index, so recharts stays out of the first bundle):
//
//   import { Chart, ChartTooltip, type ChartConfig } from '@/components/ui/chart';
//   <Chart config={{ wind: { label: 'Wind', color: '#87ceeb' } }} className="h-[400px]">
//     <LineChart data={rows}>
//       <Line dataKey="wind" stroke="var(--color-wind)" />
//       <Tooltip content={<ChartTooltip />} />
//     </LineChart>
//   </Chart>
import { createContext, useContext, useId, type ComponentType, type CSSProperties, type ReactNode } from 'react';
import { ResponsiveContainer } from 'recharts';
import { cn } from '@/lib/utils';

export type ChartConfig = Record<
  string,
  {
    label?: ReactNode;
    icon?: ComponentType;
    /** A plain colour, or one per theme (the theme's wins). */
    color?: string;
    theme?: { light: string; dark: string };
  }
>;

const ChartContext = createContext<{ config: ChartConfig } | null>(null);

export function useChart(): { config: ChartConfig } {
  const value = useContext(ChartContext);
  if (!value) throw new Error('useChart must be used within a <ChartContainer />');
  return value;
}

/** A CSS custom property name may hold letters, digits, "-" and "_"; other characters are escaped. */
export function colourVariable(key: string): string {
  return `--color-${key.replace(/[^a-zA-Z0-9_-]/g, (c) => `_${c.codePointAt(0)!.toString(16)}_`)}`;
}

/** The style rules of a chart's series colours: the light theme under the chart's attribute, the dark under ".dark". */
export function chartColourStyle(chartId: string, config: ChartConfig): string {
  const rules = (theme: 'light' | 'dark') =>
    Object.entries(config)
      .map(([key, item]) => {
        const colour = item.theme?.[theme] ?? item.color;
        return colour ? `  ${colourVariable(key)}: ${colour};` : null;
      })
      .filter((line): line is string => line !== null)
      .join('\n');
  const selector = `[data-chart="${chartId}"]`;
  return `${selector} {\n${rules('light')}\n}\n.dark ${selector} {\n${rules('dark')}\n}`;
}

export interface ChartProps {
  id?: string;
  config: ChartConfig;
  className?: string;
  style?: CSSProperties;
  children: ReactNode;
}

export function Chart({ id, config, className, style, children }: ChartProps) {
  const generated = useId();
  const chartId = `chart-${id ?? generated.replace(/:/g, '')}`;
  return (
    <ChartContext.Provider value={{ config }}>
      <div
        data-chart={chartId}
        style={style}
        className={cn(
          'flex aspect-video justify-center text-xs',
          '[&_.recharts-cartesian-axis-tick_text]:fill-muted-foreground [&_.recharts-cartesian-grid_line]:stroke-border/50',
          '[&_.recharts-curve.recharts-tooltip-cursor]:stroke-border [&_.recharts-rectangle.recharts-tooltip-cursor]:fill-muted',
          '[&_.recharts-reference-line_line]:stroke-border [&_.recharts-surface]:outline-none [&_.recharts-layer]:outline-none',
          className,
        )}
      >
        <style dangerouslySetInnerHTML={{ __html: chartColourStyle(chartId, config) }} />
        <ResponsiveContainer width="100%" height="100%">
          {children as React.ReactElement}
        </ResponsiveContainer>
      </div>
    </ChartContext.Provider>
  );
}

/** One entry of a tooltip or legend as recharts hands it over. */
export interface ChartEntry {
  name?: string | number;
  value?: unknown;
  dataKey?: unknown;
  color?: string;
  fill?: string;
  stroke?: string;
  payload?: Record<string, unknown> & { fill?: string };
}

/** The configuration entry of a tooltip or legend entry: named by the text under `key` in the entry or its row, else by `key`. */
export function entryConfig(config: ChartConfig, entry: ChartEntry, key: string) {
  let name = key;
  const own = (entry as Record<string, unknown>)[key];
  const inRow = entry.payload?.[key];
  if (typeof own === 'string') name = own;
  else if (typeof inRow === 'string') name = inRow;
  return config[name] ?? config[key];
}

export interface ChartTooltipProps {
  active?: boolean;
  payload?: readonly ChartEntry[];
  label?: ReactNode;
  indicator?: 'dot' | 'line' | 'dashed';
  hideLabel?: boolean;
  hideIndicator?: boolean;
  labelFormatter?: (heading: ReactNode, payload: readonly ChartEntry[]) => ReactNode;
  formatter?: (value: unknown, name: unknown, entry: ChartEntry, index: number) => ReactNode;
  color?: string;
  nameKey?: string;
  labelKey?: string;
  className?: string;
}

const numberFormat = new Intl.NumberFormat();

/** The contents of recharts' Tooltip: a heading and one row per entry, values in the user's locale. */
export function ChartTooltip({
  active,
  payload,
  label,
  indicator = 'dot',
  hideLabel = false,
  hideIndicator = false,
  labelFormatter,
  formatter,
  color,
  nameKey,
  labelKey,
  className,
}: ChartTooltipProps) {
  const { config } = useChart();
  if (!active || !payload?.length) return null;

  let heading: ReactNode = null;
  if (!hideLabel) {
    const first = payload[0];
    const key = labelKey ?? String(first.dataKey ?? first.name ?? 'value');
    const item = entryConfig(config, first, key);
    heading = !labelKey && typeof label === 'string' ? (config[label]?.label ?? label) : item?.label;
    if (labelFormatter) heading = labelFormatter(heading, payload);
  }
  const inline = payload.length === 1 && indicator !== 'dot';

  return (
    <div
      className={cn('grid min-w-[8rem] items-start gap-1.5 rounded-lg border border-border/50 bg-background px-2.5 py-1.5 text-xs shadow-xl', className)}
    >
      {!inline && heading !== null && heading !== undefined && <div className="font-medium">{heading}</div>}
      <div className="grid gap-1.5">
        {payload.map((entry, index) => {
          const key = nameKey ?? String(entry.name ?? entry.dataKey ?? 'value');
          const item = entryConfig(config, entry, key);
          const swatch = color ?? entry.payload?.fill ?? entry.color ?? entry.fill ?? entry.stroke;
          if (formatter && entry.value !== undefined && entry.name !== undefined)
            return <div key={`${String(entry.dataKey)}-${index}`}>{formatter(entry.value, entry.name, entry, index)}</div>;
          const Icon = item?.icon;
          return (
            <div key={`${String(entry.dataKey)}-${index}`} className={cn('flex w-full items-stretch gap-2', indicator === 'dot' && 'items-center')}>
              {Icon ? (
                <Icon />
              ) : (
                !hideIndicator && (
                  <div
                    className={cn('shrink-0 rounded-[2px] border-[--swatch] bg-[--swatch]', {
                      'h-2.5 w-2.5': indicator === 'dot',
                      'w-1': indicator === 'line',
                      'w-0 border-[1.5px] border-dashed bg-transparent': indicator === 'dashed',
                      'my-0.5': inline && indicator === 'dashed',
                    })}
                    style={{ '--swatch': swatch } as CSSProperties}
                  />
                )
              )}
              <div className={cn('flex flex-1 justify-between gap-3 leading-none', inline ? 'items-end' : 'items-center')}>
                <div className="grid gap-1.5">
                  {inline && <span className="font-medium">{heading}</span>}
                  <span className="text-muted-foreground">{item?.label ?? entry.name}</span>
                </div>
                {entry.value !== undefined && entry.value !== null && (
                  <span className="font-mono font-medium tabular-nums text-foreground">
                    {typeof entry.value === 'number' ? numberFormat.format(entry.value) : String(entry.value)}
                  </span>
                )}
              </div>
            </div>
          );
        })}
      </div>
    </div>
  );
}

export interface ChartLegendProps {
  payload?: readonly (ChartEntry & { value?: unknown })[];
  verticalAlign?: 'top' | 'bottom';
  hideIcon?: boolean;
  nameKey?: string;
  className?: string;
}

/** The contents of recharts' Legend: a swatch and the configured label per entry. */
export function ChartLegend({ payload, verticalAlign = 'bottom', hideIcon = false, nameKey, className }: ChartLegendProps) {
  const { config } = useChart();
  if (!payload?.length) return null;
  return (
    <div className={cn('flex items-center justify-center gap-4', verticalAlign === 'top' ? 'pb-3' : 'pt-3', className)}>
      {payload.map((entry) => {
        const key = nameKey ?? String(entry.dataKey ?? 'value');
        const item = entryConfig(config, entry, key);
        const Icon = item?.icon;
        return (
          <div key={String(entry.value ?? key)} className="flex items-center gap-1.5">
            {Icon && !hideIcon ? <Icon /> : <div className="h-2 w-2 shrink-0 rounded-[2px]" style={{ backgroundColor: entry.color }} />}
            {item?.label}
          </div>
        );
      })}
    </div>
  );
}
