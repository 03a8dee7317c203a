// The time-axis fields shared by the network creation and time-axis
// dialogs: start and end (date and time), the resolution as a value and a
// unit, and the preview of the number of periods they make.
import { Input } from '@/components/ui';
import { cn } from '@/lib/utils';
import { Field } from './ModalShell';
import { RESOLUTION_UNITS, type AxisFields, type ResolutionUnit } from './timeAxis';

export const selectClass =
  'flex h-9 w-full rounded-md border border-input bg-background px-3 py-1 text-sm shadow-sm focus-visible:outline-none focus-visible:ring-1 focus-visible:ring-ring disabled:cursor-not-allowed disabled:opacity-50';

export function ResolutionInputs({
  value,
  unit,
  disabled,
  onChange,
}: {
  value: string;
  unit: ResolutionUnit;
  disabled?: boolean;
  onChange(next: { resolutionValue?: string; resolutionUnit?: ResolutionUnit }): void;
}) {
  return (
    <Field label="Time Resolution" htmlFor="resolution-value">
      <div className="flex gap-2">
        <Input
          id="resolution-value"
          aria-label="Resolution value"
          placeholder="Enter value"
          value={value}
          disabled={disabled}
          onChange={(e) => onChange({ resolutionValue: e.target.value })}
          className="w-28"
        />
        <select
          aria-label="Resolution unit"
          className={selectClass}
          value={unit}
          disabled={disabled}
          onChange={(e) => onChange({ resolutionUnit: e.target.value as ResolutionUnit })}
        >
          <option value="" disabled>
            Select unit
          </option>
          {RESOLUTION_UNITS.map((u) => (
            <option key={u.value} value={u.value}>
              {u.label}
            </option>
          ))}
        </select>
      </div>
    </Field>
  );
}

/** A date field and a time text side by side. */
export function DateTimeInputs({
  id,
  label,
  date,
  time,
  timePlaceholder,
  disabled,
  onDate,
  onTime,
}: {
  id: string;
  label: string;
  date: string;
  time: string;
  timePlaceholder: string;
  disabled?: boolean;
  onDate(value: string): void;
  onTime(value: string): void;
}) {
  return (
    <Field label={label} htmlFor={`${id}-date`}>
      <div className="flex gap-2">
        <Input id={`${id}-date`} aria-label={`${label} date`} type="date" value={date} disabled={disabled} onChange={(e) => onDate(e.target.value)} />
        <Input
          aria-label={`${label} time`}
          placeholder={timePlaceholder}
          value={time}
          disabled={disabled}
          onChange={(e) => onTime(e.target.value)}
          className="w-[100px] shrink-0 font-mono"
        />
      </div>
    </Field>
  );
}

/** The preview line: the number of periods, or why the fields make none. */
export function PeriodPreview({ text, invalid }: { text: string; invalid: boolean }) {
  return (
    <p data-testid="period-preview" className={cn('text-xs', invalid ? 'text-destructive' : 'text-muted-foreground')}>
      {text}
    </p>
  );
}

/**
 * The whole axis: start, end and resolution (the resolution first when
 * `resolutionFirst`), then the preview.
 */
export function TimeAxisInputs({
  fields,
  labels,
  resolutionFirst = false,
  disabled,
  preview,
  previewInvalid,
  onChange,
}: {
  fields: AxisFields;
  labels: { start: string; end: string };
  resolutionFirst?: boolean;
  disabled?: boolean;
  preview: string;
  previewInvalid: boolean;
  onChange(next: Partial<AxisFields>): void;
}) {
  const resolution = <ResolutionInputs value={fields.resolutionValue} unit={fields.resolutionUnit} disabled={disabled} onChange={onChange} />;
  return (
    <>
      {resolutionFirst && resolution}
      <DateTimeInputs
        id="axis-start"
        label={labels.start}
        date={fields.startDate}
        time={fields.startTime}
        timePlaceholder="00:00:00"
        disabled={disabled}
        onDate={(startDate) => onChange({ startDate })}
        onTime={(startTime) => onChange({ startTime })}
      />
      <DateTimeInputs
        id="axis-end"
        label={labels.end}
        date={fields.endDate}
        time={fields.endTime}
        timePlaceholder="23:59:59"
        disabled={disabled}
        onDate={(endDate) => onChange({ endDate })}
        onTime={(endTime) => onChange({ endTime })}
      />
      {!resolutionFirst && resolution}
      <PeriodPreview text={preview} invalid={previewInvalid} />
    </>
  );
}
