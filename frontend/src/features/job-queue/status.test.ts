import { describe, expect, it } from 'vitest';
import type { JobStatus, QueueJob } from '@/events';
import { indicatorView, jobTime, jobTypeLabel } from './status';

const job = (status: JobStatus, created_at: number, completed_at?: number): QueueJob => ({
  job_id: 'j',
  type: 'solve',
  name: 'Solve',
  status,
  progress: 0,
  message: null,
  created_at,
  error: null,
  ...(completed_at === undefined ? {} : { completed_at }),
});

describe('jobTime', () => {
  it.each([
    ['a running job: time since creation', job('running', 0), 42_000, '42s'],
    ['a pending job over a minute', job('pending', 0), 125_000, '2m 5s'],
    ['a finished job without completion time', job('completed', 0), 1e9, '-'],
    ['a completion before the creation', job('failed', 5000, 4000), 1e9, '-'],
    ['450 ms', job('completed', 1000, 1450), 1e9, '450ms'],
    ['125 s', job('completed', 0, 125_000), 1e9, '2m 5s'],
    ['59.9 s', job('cancelled', 0, 59_900), 1e9, '59s'],
  ])('%s', (_, j, now, text) => expect(jobTime(j, now)).toBe(text));
});

describe('indicatorView', () => {
  const connected = { isConnected: true, isConnecting: false };
  it.each([
    ['connecting', { isConnected: false, isConnecting: true }, null, null, 0, ['#9ca3af', 'Starting...', false]],
    ['disconnected', { isConnected: false, isConnecting: false }, null, null, 0, ['#9ca3af', 'Disconnected', false]],
    ['a running job', connected, job('running', 0), job('running', 0), 0, ['#f59e0b', 'Running', true]],
    ['a pending job', connected, job('pending', 0), job('pending', 0), 0, ['#22c55e', 'Processing', true]],
    ['completed under 3 s ago', connected, null, job('completed', 0, 10_000), 12_999, ['#22c55e', 'Completed', true]],
    ['completed 3 s ago', connected, null, job('completed', 0, 10_000), 13_000, ['#22c55e', 'Ready', true]],
    ['failed just now', connected, null, job('failed', 0, 10_000), 10_500, ['#ef4444', 'Failed', true]],
    ['cancelled just now: Failed with a grey dot', connected, null, job('cancelled', 0, 10_000), 10_500, ['#9ca3af', 'Failed', true]],
    ['finished without completion time: its creation time counts', connected, null, job('completed', 10_000), 11_000, ['#22c55e', 'Completed', true]],
    ['nothing', connected, null, null, 0, ['#22c55e', 'Ready', true]],
  ] as const)('%s', (_, queue, current, last, now, [colour, text, clickable]) => {
    const view = indicatorView(queue, current, last, now);
    expect([view.colour, view.text, view.clickable]).toEqual([colour, text, clickable]);
  });
});

describe('jobTypeLabel', () => {
  it.each([
    ['time_axis_modification', 'Time axis modification'],
    ['solve', 'Solve'],
    ['import', 'Import'],
    ['export', 'Export'],
    ['', ''],
  ])('%s: %j', (type, label) => expect(jobTypeLabel(type)).toBe(label));
});
