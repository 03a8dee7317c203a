// The form of a new network: its defaults, its checks and the
// NetworkConfig it sends.
import type { NetworkConfig } from '@/bridge';
import { checkAxis, defaultYear, type AxisCheck, type AxisFields } from './timeAxis';

export interface CreateNetworkForm extends AxisFields {
  name: string;
  description: string;
  initializeWithDefaultCarriers: boolean;
}

export function defaultCreateForm(now: Date = new Date()): CreateNetworkForm {
  const { startDate, endDate } = defaultYear(now);
  return {
    name: '',
    description: '',
    resolutionValue: '1',
    resolutionUnit: 'hours',
    startDate,
    startTime: '00:00:00',
    endDate,
    endTime: '23:59:59',
    initializeWithDefaultCarriers: true,
  };
}

export interface CreateFormCheck {
  /** Every problem, in the order of the fields; empty when the form can make a network. */
  problems: string[];
  axis: AxisCheck;
}

export function checkCreateForm(form: CreateNetworkForm): CreateFormCheck {
  const problems: string[] = [];
  if (form.name.trim() === '') problems.push('Network name is required');
  if (form.resolutionValue.trim() === '') problems.push('Time resolution is required');
  const axis = checkAxis(form);
  if (!axis.ok && form.resolutionValue.trim() !== '') problems.push(axis.reason);
  return { problems, axis };
}

/** What create_network_database is sent: name and description trimmed, the resolution in whole minutes. */
export function toNetworkConfig(form: CreateNetworkForm, minutes: number): NetworkConfig {
  return {
    name: form.name.trim(),
    description: form.description.trim(),
    timeResolutionMinutes: minutes,
    startDateTime: `${form.startDate} ${form.startTime}`,
    endDateTime: `${form.endDate} ${form.endTime}`,
    initializeWithDefaultCarriers: form.initializeWithDefaultCarriers,
  };
}
