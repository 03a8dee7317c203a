// The dialog that queues a copy of a network onto another time axis (start,
// end, resolution) in a new database file. The copy is a backend job: once
// it is queued the dialog says so and the owner shows the job list, where
// the job is followed to its end.
import { useEffect, useState } from 'react';
import { command, errorMessage, type JobSubmitResponse } from '@/bridge';
import { Button, Input } from '@/components/ui';
import type { TimeAxisEditRequest } from '@/events';
import { choosePath, folderOf, resolveTypedPath, typedPathProblem, useCloseAfter, usePathPicker, type PathRequest } from '@/features/transfer-dialogs';
import { TimeAxisInputs } from './AxisInputs';
import { Field, ModalShell } from './ModalShell';
import {
  checkAxis,
  isoUtc,
  previewText,
  resolutionFromIso,
  splitStoredTime,
  utcDate,
  type AxisFields,
} from './timeAxis';

/** How long the queued notice shows before the dialog closes itself. */
export const QUEUED_CLOSE_DELAY_MS = 2000;

export interface TimeAxisForm extends AxisFields {
  newName: string;
  outputPath: string;
  convertTimeseries: boolean;
}

/** The file beside the network's database, named after the network with "_modified.db". */
export function defaultOutputPath(dbPath: string, networkName: string): string {
  const folder = folderOf(dbPath);
  const fileName = `${networkName.replace(/[/\\]/g, '_')}_modified.db`;
  if (folder === '') return fileName;
  const separator = folder.includes('\\') && !folder.includes('/') ? '\\' : '/';
  return `${folder}${separator}${fileName}`;
}

export function initialTimeAxisForm(data: TimeAxisEditRequest, now: number = Date.now()): TimeAxisForm {
  const start = splitStoredTime(data.currentTimeAxis.start) ?? { date: utcDate(now), time: '00:00:00' };
  const end = splitStoredTime(data.currentTimeAxis.end) ?? { date: utcDate(now + 365 * 86_400_000), time: '23:59:59' };
  const resolution = resolutionFromIso(data.currentTimeAxis.resolution);
  return {
    startDate: start.date,
    startTime: start.time,
    endDate: end.date,
    endTime: end.time,
    resolutionValue: resolution.value,
    resolutionUnit: resolution.unit,
    newName: `${data.networkName}_modified`,
    outputPath: defaultOutputPath(data.dbPath, data.networkName),
    convertTimeseries: true,
  };
}

/** The alert that stops a submission, or null when the form may be queued. */
export function timeAxisProblem(form: TimeAxisForm, sourceDbPath: string): string | null {
  const required = [form.startDate, form.endDate, form.resolutionValue, form.newName, form.outputPath];
  if (required.some((v) => v.trim() === '')) return 'Please fill in all required fields';
  const axis = checkAxis(form);
  if (!axis.ok) return axis.reason;
  const pathProblem = typedPathProblem(form.outputPath, 'file');
  if (pathProblem) return `Output File Location: ${pathProblem}`;
  if (form.outputPath === sourceDbPath) return 'The new database must be another file than the network\'s own';
  return null;
}

export interface TimeAxisDialogProps {
  isOpen: boolean;
  onClose(): void;
  networkData: TimeAxisEditRequest | null;
  /** Called once the job is queued (the owner shows the job list). */
  onQueued?(job: JobSubmitResponse): void;
}

export function TimeAxisDialog({ isOpen, onClose, networkData, onQueued }: TimeAxisDialogProps) {
  const pick = usePathPicker();
  const [form, setForm] = useState<TimeAxisForm | null>(null);
  const [submitting, setSubmitting] = useState(false);
  const [queued, setQueued] = useState<string | null>(null);

  // Filled anew each time the dialog opens with a network.
  useEffect(() => {
    if (isOpen && networkData) {
      setForm(initialTimeAxisForm(networkData));
      setQueued(null);
      setSubmitting(false);
    }
  }, [isOpen, networkData]);

  useCloseAfter(queued !== null, QUEUED_CLOSE_DELAY_MS, onClose);

  if (!isOpen || !networkData || !form) return null;

  const update = (next: Partial<TimeAxisForm>) => setForm((f) => (f ? { ...f, ...next } : f));
  const close = () => {
    if (!submitting) onClose();
  };
  const emptyInput = form.startDate === '' || form.endDate === '' || form.resolutionValue.trim() === '';
  const axis = checkAxis(form);
  const canSubmit =
    !submitting && queued === null && [form.startDate, form.endDate, form.resolutionValue, form.newName, form.outputPath].every((v) => v.trim() !== '');

  const browse = async () => {
    const request: PathRequest = {
      kind: 'save',
      title: 'Save Modified Network As',
      defaultPath: form.outputPath || `${form.newName || 'modified_network'}.db`,
      filters: [{ name: 'Database Files', extensions: ['db'] }],
    };
    const path = await choosePath(pick, request, 'Error selecting output path:');
    if (path) update({ outputPath: path });
  };

  const submit = async () => {
    // A bare name is written beside the network's database, where the proposed file lies.
    const outputPath = resolveTypedPath(form.outputPath, folderOf(networkData.dbPath));
    const problem = timeAxisProblem({ ...form, outputPath }, networkData.dbPath);
    if (problem) {
      window.alert(problem);
      return;
    }
    if (!axis.ok) return;
    setSubmitting(true);
    try {
      const job = await command('queue_time_axis_modification', {
        sourceDbPath: networkData.dbPath,
        targetDbPath: outputPath,
        networkId: networkData.networkId,
        networkName: form.newName.trim(),
        newStart: isoUtc(axis.startMs),
        newEnd: isoUtc(axis.endMs),
        newResolutionMinutes: axis.minutes,
        convertTimeseries: form.convertTimeseries,
      });
      setQueued(`Time-axis job queued: "${form.newName.trim()}" will be written to ${outputPath}. Follow its progress in the job list.`);
      onQueued?.(job);
    } catch (error) {
      window.alert(`Failed to start time axis modification: ${errorMessage(error)}`);
    } finally {
      setSubmitting(false);
    }
  };

  return (
    <ModalShell
      title={`Edit Time Axis - ${networkData.networkName}`}
      onRequestClose={close}
      closable={!submitting}
      testId="time-axis-dialog"
      footer={
        <>
          <Button variant="outline" onClick={close} disabled={submitting}>
            {queued ? 'Close' : 'Cancel'}
          </Button>
          <Button disabled={!canSubmit} onClick={() => void submit()}>
            {submitting ? 'Creating Job...' : 'Create Modified Network'}
          </Button>
        </>
      }
    >
      <TimeAxisInputs
        fields={form}
        labels={{ start: 'Start Date & Time', end: 'End Date & Time' }}
        disabled={submitting}
        preview={emptyInput ? 'Invalid input' : previewText(axis)}
        previewInvalid={emptyInput || !axis.ok}
        onChange={update}
      />
      <Field label="New Network Name *" htmlFor="axis-new-name">
        <Input
          id="axis-new-name"
          placeholder="Enter name for modified network"
          value={form.newName}
          disabled={submitting}
          onChange={(e) => update({ newName: e.target.value })}
        />
      </Field>
      <Field label="Output File Location *" htmlFor="axis-output">
        <div className="flex gap-2">
          <Input
            id="axis-output"
            placeholder="Select location for new database file"
            value={form.outputPath}
            disabled={submitting}
            onChange={(e) => update({ outputPath: e.target.value })}
          />
          <Button variant="outline" disabled={submitting} onClick={() => void browse()}>
            Browse
          </Button>
        </div>
      </Field>
      <label className="flex items-center gap-2 text-sm">
        <input
          type="checkbox"
          checked={form.convertTimeseries}
          disabled={submitting}
          onChange={(e) => update({ convertTimeseries: e.target.checked })}
        />
        Resample timeseries data (only recommended when lowering time resolution)
      </label>
      {queued && (
        <p role="status" className="rounded-md border border-primary/40 bg-primary/10 px-3 py-2 text-sm">
          {queued}
        </p>
      )}
    </ModalShell>
  );
}
