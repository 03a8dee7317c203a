// The four small field editors of the component form: a text or number
// field, a searchable id picker, an option picker and a checkbox. Each saves
// through its host's onSave (which resolves when stored) and then reports the
// new value; a failed save puts back the host's value and shows the reason.
import { ChevronDown, Loader2 } from 'lucide-react';
import { useEffect, useRef, useState, type CSSProperties } from 'react';
import { errorMessage } from '@/bridge';
import { Select, SelectContent, SelectItem, SelectTrigger, SelectValue } from '@/components/ui';
import { cn } from '@/lib/utils';
import { isIdKey, parseDescriptionOptions } from './model';

export type FieldSave = (componentId: number, attributeName: string, value: unknown, dataType: string) => Promise<void>;

interface FieldProps {
  value: unknown;
  componentId: number;
  attributeName: string;
  onSave: FieldSave;
  onValueChange?(value: unknown): void;
  disabled?: boolean;
  style?: CSSProperties;
}

function useSaver(props: FieldProps, dataType: string) {
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const run = async (next: unknown): Promise<boolean> => {
    setSaving(true);
    try {
      console.log(`💾 Saving ${props.attributeName}`, next);
      await props.onSave(props.componentId, props.attributeName, next, dataType);
      console.log(`✅ Saved ${props.attributeName} successfully`);
      setError(null);
      props.onValueChange?.(next);
      return true;
    } catch (e) {
      console.error(`❌ Failed to save ${props.attributeName}`, e);
      setError(errorMessage(e));
      return false;
    } finally {
      setSaving(false);
    }
  };
  return { saving, error, run };
}

function FieldError({ error }: { error: string | null }) {
  if (!error) return null;
  return (
    <p data-testid="field-error" role="alert" className="mt-0.5 text-[11px] text-destructive">
      {error}
    </p>
  );
}

export function InlineTextField(props: FieldProps & { placeholder?: string; dataType?: string }) {
  const { value, placeholder = '', dataType = 'text', disabled } = props;
  const { saving, error, run } = useSaver(props, dataType);
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState('');
  const numeric = ['number', 'float', 'int', 'integer'].includes(dataType);
  const shown = value === null || value === undefined || value === '' ? '' : String(value);

  const finish = async () => {
    setEditing(false);
    if (text === shown) return;
    let next: unknown = text;
    if (text !== '' && (dataType === 'number' || dataType === 'float')) next = Number(text);
    if (text !== '' && (dataType === 'int' || dataType === 'integer')) next = Number.parseInt(text, 10);
    await run(next);
  };

  return (
    <div style={props.style}>
      {editing ? (
        <input
          autoFocus
          aria-label={props.attributeName}
          type={numeric ? 'number' : 'text'}
          step={dataType === 'int' || dataType === 'integer' ? 1 : numeric ? 'any' : undefined}
          value={text}
          onChange={(e) => setText(e.target.value)}
          onBlur={() => void finish()}
          onKeyDown={(e) => {
            if (e.key === 'Enter') e.currentTarget.blur();
            if (e.key === 'Escape') {
              setText(shown);
              setEditing(false);
            }
          }}
          className="h-8 w-full rounded border border-input px-2 text-sm outline-none focus:border-primary focus:ring-1 focus:ring-primary"
        />
      ) : (
        <button
          type="button"
          aria-label={props.attributeName}
          disabled={disabled || saving}
          onClick={() => {
            setText(shown);
            setEditing(true);
          }}
          className={cn('flex h-8 w-full items-center gap-1 rounded px-2 text-left text-sm hover:bg-accent/60', shown === '' && 'text-muted-foreground')}
        >
          <span className="truncate">{shown === '' ? placeholder : shown}</span>
          {saving && <Loader2 className="ml-auto h-3 w-3 animate-spin" />}
        </button>
      )}
      <FieldError error={error} />
    </div>
  );
}

export interface IdOption {
  id: number;
  name: string;
  displayName?: string;
}

export function IdSelectField(props: FieldProps & { options: IdOption[]; placeholder?: string; dataType?: string }) {
  const { value, options, placeholder = 'Select...', dataType = 'int', disabled } = props;
  const { saving, error, run } = useSaver(props, dataType);
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const rootRef = useRef<HTMLDivElement>(null);
  const id = typeof value === 'number' ? value : Number.parseInt(String(value), 10);
  const chosen = options.find((o) => o.id === id);
  const label = (o: IdOption) => o.displayName || o.name;
  const shown = options.filter((o) => label(o).toLowerCase().includes(search.toLowerCase()));

  useEffect(() => {
    if (!open) return;
    const onPress = (event: PointerEvent) => {
      if (!rootRef.current?.contains(event.target as Node)) {
        setOpen(false);
        setSearch('');
      }
    };
    document.addEventListener('pointerdown', onPress);
    return () => document.removeEventListener('pointerdown', onPress);
  }, [open]);

  return (
    <div ref={rootRef} className="relative" style={props.style}>
      <button
        type="button"
        role="combobox"
        aria-label={props.attributeName}
        aria-expanded={open}
        disabled={disabled || saving}
        onClick={() => setOpen((v) => !v)}
        className="flex h-8 w-full items-center justify-between gap-2 rounded border border-input px-2 text-sm disabled:opacity-50"
      >
        <span className={cn('truncate', !chosen && 'text-muted-foreground')}>{chosen ? label(chosen) : placeholder}</span>
        {saving ? <Loader2 className="h-3 w-3 animate-spin" /> : <ChevronDown className="h-4 w-4 opacity-50" />}
      </button>
      {open && (
        <div role="listbox" className="absolute left-0 top-full z-50 mt-1 w-full rounded-md border bg-popover p-1 shadow-md">
          <input
            autoFocus
            placeholder="Search..."
            value={search}
            onChange={(e) => setSearch(e.target.value)}
            className="mb-1 h-7 w-full rounded border border-input px-2 text-sm outline-none"
          />
          <div className="max-h-48 overflow-auto">
            {shown.length === 0 && <p className="px-2 py-1 text-sm text-muted-foreground">No options found</p>}
            {shown.map((o) => (
              <div
                key={o.id}
                role="option"
                aria-selected={o.id === id}
                onClick={() => {
                  setOpen(false);
                  setSearch('');
                  void run(o.id);
                }}
                className={cn('cursor-pointer rounded px-2 py-1 text-sm hover:bg-accent', o.id === id && 'bg-accent')}
              >
                {label(o)}
              </div>
            ))}
          </div>
        </div>
      )}
      <FieldError error={error} />
    </div>
  );
}

export function OptionSelectField(props: FieldProps & { options: string[]; placeholder?: string; dataType?: string }) {
  const { value, options, placeholder = 'Select...', dataType = 'string', disabled } = props;
  const { saving, error, run } = useSaver(props, dataType);
  return (
    <div style={props.style}>
      <Select value={value === null || value === undefined ? '' : String(value)} disabled={disabled || saving} onValueChange={(v) => void run(v === '' ? null : v)}>
        <SelectTrigger aria-label={props.attributeName}>
          <SelectValue placeholder={placeholder} />
        </SelectTrigger>
        <SelectContent>
          {options.map((o) => (
            <SelectItem key={o} value={o}>
              {o}
            </SelectItem>
          ))}
        </SelectContent>
      </Select>
      <FieldError error={error} />
    </div>
  );
}

export function CheckboxField(props: FieldProps) {
  const { saving, error, run } = useSaver(props, 'boolean');
  const [checked, setChecked] = useState(props.value === true || props.value === 'true');
  useEffect(() => setChecked(props.value === true || props.value === 'true'), [props.value]);
  return (
    <div style={props.style}>
      <input
        type="checkbox"
        aria-label={props.attributeName}
        className="h-[18px] w-[18px]"
        checked={checked}
        disabled={props.disabled || saving}
        onChange={async (e) => {
          const next = e.target.checked;
          setChecked(next);
          if (!(await run(next))) setChecked(!next);
        }}
      />
      <FieldError error={error} />
    </div>
  );
}

/** The editor for a field: ids with options, strings with quoted options, booleans, else a text field. */
export function renderFieldEditor(
  attributeName: string,
  dataType: string,
  value: unknown,
  componentId: number,
  onSave: FieldSave,
  onValueChange: (value: unknown) => void,
  options?: IdOption[],
  placeholder?: string,
  disabled?: boolean,
  style?: CSSProperties,
  description?: string | null,
) {
  const common = { value, componentId, attributeName, onSave, onValueChange, disabled, style };
  if (isIdKey(attributeName) && options) return <IdSelectField {...common} options={options} placeholder={placeholder} />;
  const choices = dataType === 'string' ? parseDescriptionOptions(description) : null;
  if (choices) return <OptionSelectField {...common} options={choices} placeholder={placeholder || 'Select...'} />;
  if (dataType === 'boolean') return <CheckboxField {...common} />;
  return <InlineTextField {...common} placeholder={placeholder} dataType={dataType} />;
}
