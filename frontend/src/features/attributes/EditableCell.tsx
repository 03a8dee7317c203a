// One attribute of one component, shown and edited in place by its data
// type. It saves through its host's save routine; a failed save shows the
// reason in the cell and puts back the stored value. It marks an attribute
// that holds values in several scenarios (and switches scenario from that
// mark), and opens the timeseries editor for attributes that allow one.
import { Activity, BarChart3, Eye, Loader2, Lock } from 'lucide-react';
import { lazy, Suspense, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from 'react';
import { command, errorMessage, type AttributeValue, type ScenarioAttributeInfo, type ValidationRule } from '@/bridge';
import { useCurrentScenario } from '@/features/network-manager';
import { Button } from '@/components/ui';
import { cn } from '@/lib/utils';
import { useScenarioCount } from './scenarioCounts';
import { displayText, isEmptyValue, isTimeseriesValue, NUMERIC_TYPES, plainValue, unwrapAttribute } from './model';

const TimeseriesEditor = lazy(() => import('@/features/timeseries-editor').then((m) => ({ default: m.TimeseriesEditor })));

export interface ConstraintInitialData {
  name: string;
  description: string;
  constraint_code: string;
  is_active: boolean;
  priority: string;
}

export interface CellTableMeta {
  handleEditConstraint?: (componentId: number, initialData: ConstraintInitialData) => void;
}

export interface EditableCellProps {
  initialValue: unknown;
  initialAttributeValue?: AttributeValue | null;
  componentId: number;
  componentName?: string;
  componentType?: string;
  attributeName: string;
  dataType?: string;
  validationRule?: ValidationRule | null;
  dbPath?: string;
  networkId?: number;
  onSave(componentId: number, attributeName: string, value: unknown, dataType: string): Promise<void>;
  onValueChange?(value: unknown): void;
  onTimeseriesSave?(): void;
  lat?: number | null;
  lng?: number | null;
  isOutput?: boolean;
  tableMeta?: CellTableMeta;
}

const tagged = (value: unknown): AttributeValue | null =>
  value && typeof value === 'object' ? (value as AttributeValue) : null;

function placeholderFor(attributeName: string, readOnly: boolean): string {
  if (readOnly) return 'not set';
  if (attributeName === 'color') return 'No color set';
  if (attributeName === 'nice_name') return 'No display name';
  return 'Not set';
}

/** The typed text of an input: a number for numeric types, the empty text kept. */
function typedValue(text: string, dataType: string): unknown {
  if (text === '') return '';
  if (dataType === 'number' || dataType === 'float') return Number(text);
  if (dataType === 'int' || dataType === 'integer') return Number.parseInt(text, 10);
  return text;
}

export function EditableCell({
  initialValue,
  initialAttributeValue = null,
  componentId,
  componentName,
  componentType,
  attributeName,
  dataType = 'text',
  validationRule = null,
  dbPath,
  networkId,
  onSave,
  onValueChange,
  onTimeseriesSave,
  lat,
  lng,
  isOutput = false,
  tableMeta,
}: EditableCellProps) {
  const scenario = useCurrentScenario();
  const scenarioId = scenario.current?.id ?? null;
  const [value, setValue] = useState<unknown>(initialValue);
  const [attributeValue, setAttributeValue] = useState<AttributeValue | null>(initialAttributeValue);
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState('');
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pick, setPick] = useState<boolean | null>(null);
  const { count, refresh: refreshCount } = useScenarioCount(componentId, attributeName);
  const [list, setList] = useState<{ rows: ScenarioAttributeInfo[]; top: number; left: number } | null>(null);
  const [editorOpen, setEditorOpen] = useState(false);
  const listRef = useRef<HTMLDivElement>(null);
  const cancelled = useRef(false);

  useEffect(() => {
    setValue(initialValue);
    setAttributeValue(initialAttributeValue);
    if (dataType === 'boolean') setPick(null);
  }, [initialValue, initialAttributeValue, dataType]);

  useEffect(() => {
    if (!list) return;
    const onPress = (event: PointerEvent) => {
      if (!listRef.current?.contains(event.target as Node)) setList(null);
    };
    document.addEventListener('pointerdown', onPress);
    return () => document.removeEventListener('pointerdown', onPress);
  }, [list]);

  const readOnly = isOutput;
  const holdsTimeseries = isTimeseriesValue(attributeValue);
  const plain = holdsTimeseries ? 'Timeseries' : plainValue(value);
  const empty = isEmptyValue(plain);

  const openScenarioList = async (event: MouseEvent<HTMLButtonElement>) => {
    event.stopPropagation();
    const rect = event.currentTarget.getBoundingClientRect();
    let rows: ScenarioAttributeInfo[] = [];
    if (dbPath && networkId !== undefined) {
      try {
        rows = await command('get_scenarios_for_attribute', { dbPath, componentId, attributeName, networkId });
      } catch (e) {
        console.error('Failed to load scenario list:', e);
      }
    }
    setList({ rows, top: rect.bottom + 4, left: rect.right - 200 });
  };

  const chooseScenario = (id: number) => {
    if (scenario.networkKey !== null && id !== scenarioId) scenario.select(id);
    setList(null);
  };

  const openTimeseries = async () => {
    if (attributeValue && 'TimeseriesLazy' in attributeValue && dbPath) {
      try {
        const points = await command('get_timeseries_attribute', { dbPath, componentId, attributeName, scenarioId });
        setAttributeValue({ Timeseries: points });
      } catch (e) {
        console.error('Failed to load timeseries points:', e);
      }
    }
    setEditorOpen(true);
  };

  const afterTimeseriesSave = async () => {
    setEditorOpen(false);
    if (!dbPath) return;
    try {
      const next = await command('get_attribute', { dbPath, componentId, attributeName, scenarioId });
      setAttributeValue(next);
      setValue(isTimeseriesValue(next) ? next : unwrapAttribute(next));
      onValueChange?.(next);
      onTimeseriesSave?.();
      refreshCount();
    } catch (e) {
      console.error('❌ Failed to reload attribute value:', e);
      setAttributeValue(null);
    }
  };

  const save = async (next: unknown) => {
    setEditing(false);
    const given = plainValue(initialValue);
    if (next === given || (isEmptyValue(next) && isEmptyValue(given)) || (typeof next === 'number' && Number.isNaN(next))) {
      setValue(initialValue);
      return;
    }
    setSaving(true);
    setValue(next);
    try {
      await onSave(componentId, attributeName, next, dataType);
      setError(null);
      onValueChange?.(next);
      refreshCount();
    } catch (e) {
      console.error('❌ Database save failed:', e);
      setValue(initialValue);
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  const startEditing = () => {
    if (readOnly || holdsTimeseries || saving) return;
    cancelled.current = false;
    setError(null);
    setDraft(empty ? '' : String(plain));
    setEditing(true);
  };

  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key === 'Enter') event.currentTarget.blur();
    if (event.key === 'Escape') {
      cancelled.current = true;
      setValue(initialValue);
      setEditing(false);
    }
  };

  const toggle = async (checked: boolean) => {
    if (readOnly) return;
    setPick(checked);
    setSaving(true);
    try {
      await onSave(componentId, attributeName, checked, 'boolean');
      setError(null);
      onValueChange?.(checked);
      setAttributeValue({ Static: { Boolean: checked } });
      refreshCount();
    } catch (e) {
      console.error('❌ Checkbox save failed:', e);
      setPick(null);
      setValue(initialValue);
      setError(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  const editConstraint = async () => {
    const handler = tableMeta?.handleEditConstraint;
    if (!handler) {
      console.log('Constraint code edit requested for', componentId);
      return;
    }
    const code = empty ? '' : String(plain);
    try {
      const read = (name: string, fallback: AttributeValue) =>
        dbPath
          ? command('get_attribute', { dbPath, componentId, attributeName: name, scenarioId: null }).catch(() => fallback)
          : Promise.resolve(fallback);
      const [description, active, priority] = await Promise.all([
        read('description', { Static: { String: '' } }),
        read('is_active', { Static: { Boolean: true } }),
        read('priority', { Static: { Integer: 0 } }),
      ]);
      const p = unwrapAttribute(priority);
      handler(componentId, {
        name: componentName ?? '',
        description: String(unwrapAttribute(description) ?? ''),
        constraint_code: code,
        is_active: unwrapAttribute(active) !== false,
        priority: p === null || p === undefined || p === 0 ? '0' : String(p),
      });
    } catch (e) {
      console.error('Failed to load constraint data for editing:', e);
      handler(componentId, { name: componentName ?? '', description: '', constraint_code: code, is_active: true, priority: '0' });
    }
  };

  const showTimeseriesButton = validationRule?.allows_timeseries === true || (readOnly && holdsTimeseries);
  const numeric = NUMERIC_TYPES.includes(dataType);

  let body;
  if (dataType === 'boolean') {
    const checked = pick ?? (plain === true || plain === 'true');
    body = (
      <input
        type="checkbox"
        aria-label={attributeName}
        className="h-4 w-4"
        checked={checked}
        disabled={saving || readOnly}
        onChange={(e) => void toggle(e.target.checked)}
      />
    );
  } else if (attributeName === 'constraint_code' && dataType === 'string') {
    body = (
      <Button variant="outline" size="sm" className="h-6 px-2 text-xs" disabled={readOnly} onClick={() => void editConstraint()}>
        {empty ? 'Add Code' : 'Edit Code'}
      </Button>
    );
  } else if (editing) {
    body = (
      <input
        autoFocus
        data-testid="cell-input"
        aria-label={attributeName}
        type={numeric ? 'number' : 'text'}
        step={dataType === 'int' || dataType === 'integer' ? 1 : numeric ? 'any' : undefined}
        className="h-6 w-full min-w-0 rounded border border-primary bg-background px-1 text-sm outline-none ring-1 ring-primary"
        value={draft}
        onChange={(e) => setDraft(e.target.value)}
        onKeyDown={onKey}
        onBlur={() => {
          if (!cancelled.current) void save(typedValue(draft, dataType));
        }}
      />
    );
  } else {
    body = (
      <span className={cn('truncate', empty && 'italic text-muted-foreground')}>
        {holdsTimeseries ? 'Timeseries' : empty ? placeholderFor(attributeName, readOnly) : displayText(plain, dataType)}
      </span>
    );
  }

  return (
    <div
      data-testid={`cell-${attributeName}`}
      data-error={error ?? undefined}
      className={cn(
        'group relative flex min-h-8 flex-wrap items-center gap-x-1.5 rounded px-2 py-1',
        readOnly && 'bg-muted/30',
        error && 'ring-1 ring-destructive',
      )}
      title={readOnly ? 'Read-only output attribute' : undefined}
    >
      <div
        className={cn('flex min-w-0 flex-1 items-center gap-1', !readOnly && !holdsTimeseries && 'cursor-text rounded hover:bg-accent/50')}
        onDoubleClick={startEditing}
        tabIndex={readOnly || holdsTimeseries || dataType === 'boolean' ? undefined : 0}
        onKeyDown={(e) => {
          // Enter or F2 on a focused cell starts editing, as a double click does.
          if (!editing && (e.key === 'Enter' || e.key === 'F2') && e.target === e.currentTarget) {
            e.preventDefault();
            startEditing();
          }
        }}
      >
        {readOnly && <Lock className="h-3 w-3 shrink-0 text-muted-foreground" aria-hidden />}
        {body}
        {saving && <Loader2 className="h-3 w-3 shrink-0 animate-spin" aria-label="Saving" />}
      </div>
      {error && (
        <span data-testid="cell-error" role="alert" title={error} className="order-last w-full whitespace-normal break-words text-[11px] leading-tight text-destructive">
          {error}
        </span>
      )}
      {showTimeseriesButton && (
        <button
          type="button"
          data-testid={`timeseries-button-${attributeName}`}
          title={
            readOnly
              ? holdsTimeseries
                ? 'View timeseries data (read-only)'
                : 'View data (read-only)'
              : holdsTimeseries
                ? 'Switch to static value'
                : 'Switch to timeseries'
          }
          onClick={(e) => {
            e.stopPropagation();
            void openTimeseries();
          }}
          className={cn(
            'flex h-[18px] w-[18px] shrink-0 items-center justify-center rounded [&_svg]:h-3 [&_svg]:w-3',
            readOnly ? 'border border-dashed' : holdsTimeseries ? 'bg-primary text-primary-foreground' : 'border border-primary text-primary',
          )}
        >
          {readOnly ? <Eye /> : holdsTimeseries ? <Activity /> : <BarChart3 />}
        </button>
      )}
      {count > 1 && (
        <button
          type="button"
          data-testid={`scenario-mark-${attributeName}`}
          title={`This attribute has values in ${count} scenarios`}
          onClick={(e) => void openScenarioList(e)}
          className="flex h-[18px] w-[18px] shrink-0 items-center justify-center rounded-full bg-primary text-[10px] font-semibold text-white"
        >
          {count}
        </button>
      )}
      {list && (
        <div
          ref={listRef}
          data-testid="scenario-list"
          className="fixed z-[1000] max-h-[300px] min-w-[200px] overflow-auto rounded-md border bg-popover p-1 text-sm shadow-lg"
          style={{ top: list.top, left: list.left }}
        >
          {list.rows.map((row) => (
            <button
              type="button"
              key={row.scenario_id}
              onClick={() => chooseScenario(row.scenario_id)}
              className={cn(
                'flex w-full items-center justify-between gap-2 rounded px-2 py-1 text-left hover:bg-accent',
                row.scenario_id === scenarioId ? 'bg-primary/10 text-primary' : row.has_value ? 'text-foreground' : 'text-muted-foreground',
              )}
            >
              <span className={cn(row.is_master && 'font-semibold')}>{row.scenario_name}</span>
              <span
                className={cn(
                  'rounded px-1.5 text-[10px]',
                  row.has_value ? 'bg-primary text-primary-foreground' : 'bg-muted text-muted-foreground',
                )}
              >
                {row.has_value ? 'Set' : 'Not Set'}
              </span>
            </button>
          ))}
        </div>
      )}
      {editorOpen && validationRule && dbPath && networkId !== undefined && (
        <div
          data-testid="timeseries-modal"
          className="fixed inset-0 z-[200] flex items-center justify-center bg-black/50"
          onClick={(e) => e.target === e.currentTarget && setEditorOpen(false)}
        >
          <div className="h-[80vh] max-h-[800px] w-[90vw] max-w-[1200px] overflow-hidden rounded-lg border bg-background shadow-xl">
            <Suspense fallback={<div className="p-4 text-sm text-muted-foreground">Loading…</div>}>
              <TimeseriesEditor
                dbPath={dbPath}
                networkId={networkId}
                componentId={componentId}
                componentName={componentName ?? ''}
                componentType={componentType ?? ''}
                attributeName={attributeName}
                validationRule={validationRule}
                initialValue={tagged(attributeValue)}
                readOnly={readOnly}
                lat={lat ?? null}
                lng={lng ?? null}
                onClose={() => setEditorOpen(false)}
                onSave={() => void afterTimeseriesSave()}
              />
            </Suspense>
          </div>
        </div>
      )}
    </div>
  );
}
