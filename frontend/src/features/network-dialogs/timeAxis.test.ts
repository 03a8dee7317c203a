import { describe, expect, it } from 'vitest';
import { checkCreateForm, defaultCreateForm, toNetworkConfig, type CreateNetworkForm } from './createNetworkForm';
import {
  checkAxis,
  defaultYear,
  MAX_TIME_PERIODS,
  previewText,
  resolutionFromIso,
  resolutionMinutes,
  splitStoredTime,
  utcMillis,
  type AxisFields,
} from './timeAxis';

const axis = (over: Partial<AxisFields>): AxisFields => ({
  startDate: '2025-01-01',
  startTime: '00:00:00',
  endDate: '2025-12-31',
  endTime: '23:59:59',
  resolutionValue: '1',
  resolutionUnit: 'hours',
  ...over,
});

describe('resolution', () => {
  it.each([
    ['1', 'hours', 60],
    ['24', 'hours', 1440],
    ['90', 'minutes', 90],
    ['2', 'days', 2880],
    ['15min', 'minutes', 15],
    ['  3', 'hours', 180],
    ['abc', 'hours', 0],
    ['', 'days', 0],
    ['-5', 'minutes', 0],
    ['1.5', 'hours', 60],
  ] as const)('%j %s is %i minutes', (value, unit, minutes) => {
    expect(resolutionMinutes(value, unit)).toBe(minutes);
  });

  it.each([
    ['PT1H', '1', 'hours'],
    ['PT30M', '30', 'minutes'],
    ['P1D', '1', 'days'],
    ['P2D', '2', 'days'],
    ['PT90M', '90', 'minutes'],
    ['PT3H', '3', 'hours'],
    [null, '1', 'hours'],
    ['weekly', '1', 'hours'],
  ] as const)('stored %s opens as %s %s', (iso, value, unit) => {
    expect(resolutionFromIso(iso)).toEqual({ value, unit });
  });
});

describe('period preview counts what creation makes', () => {
  // Creation steps from the start while before the end: a last part step counts.
  it.each([
    ['a 365-day year 00:00:00 to 23:59:59 hourly', axis({}), '8760 periods'],
    ['a leap year hourly', axis({ startDate: '2024-01-01', endDate: '2024-12-31' }), '8784 periods'],
    ['a whole day to the next midnight hourly', axis({ endDate: '2025-01-02', endTime: '00:00:00' }), '24 periods'],
    ['a stored year ending 23:00:00', axis({ startDate: '2024-01-01', endDate: '2024-12-31', endTime: '23:00:00' }), '8783 periods'],
    ['90 minutes over 4 hours', axis({ endDate: '2025-01-01', endTime: '04:00:00', resolutionValue: '90', resolutionUnit: 'minutes' }), '3 periods'],
    ['a year at 3 hours', axis({ resolutionValue: '3' }), '2920 periods'],
    ['end equal to start', axis({ endDate: '2025-01-01', endTime: '00:00:00' }), 'Invalid: End time must be after start time'],
    ['end before start', axis({ endDate: '2024-06-01' }), 'Invalid: End time must be after start time'],
    ['no resolution digits', axis({ resolutionValue: 'abc' }), 'Invalid: Time resolution must be positive'],
    ['a day that does not exist', axis({ endDate: '2025-02-29' }), 'Invalid: End date or time is not valid (YYYY-MM-DD, HH:MM:SS)'],
    ['a time past 23:59:59', axis({ startTime: '24:00:00' }), 'Invalid: Start date or time is not valid (YYYY-MM-DD, HH:MM:SS)'],
    ['a time without seconds', axis({ startTime: '00:00' }), 'Invalid: Start date or time is not valid (YYYY-MM-DD, HH:MM:SS)'],
  ])('%s: %s', (_what, fields, text) => {
    expect(previewText(checkAxis(fields))).toBe(text);
  });

  it('refuses an axis longer than the most periods a network may have, and takes one exactly that long', () => {
    // 2,000,000 minutes from 2025-01-01 00:00:00 end at 2028-10-20 21:20:00.
    const exact = checkAxis(axis({ resolutionValue: '1', resolutionUnit: 'minutes', endDate: '2028-10-20', endTime: '21:20:00' }));
    expect(exact).toMatchObject({ ok: true, periods: MAX_TIME_PERIODS });
    const over = checkAxis(axis({ resolutionValue: '1', resolutionUnit: 'minutes', endDate: '2028-10-20', endTime: '21:20:01' }));
    expect(over).toEqual({ ok: false, reason: 'Time axis too long: 2,000,001 periods; a network has at most 2,000,000' });
  });

  it('reads dates and times as UTC, whatever the local zone', () => {
    expect(utcMillis('2024-01-01', '00:00:00')).toBe(Date.UTC(2024, 0, 1));
    // Two-digit years are not taken for 19xx.
    expect(new Date(utcMillis('0099-03-01', '1:2:3') ?? NaN).toISOString()).toBe('0099-03-01T01:02:03.000Z');
  });
});

describe('dates', () => {
  it('defaults to 1 January and 31 December of the local calendar year, at its very ends', () => {
    expect(defaultYear(new Date(2031, 0, 1, 0, 0, 1))).toEqual({ startDate: '2031-01-01', endDate: '2031-12-31' });
    expect(defaultYear(new Date(2030, 11, 31, 23, 59, 59))).toEqual({ startDate: '2030-01-01', endDate: '2030-12-31' });
  });

  it.each([
    ['2024-01-01 00:00:00', { date: '2024-01-01', time: '00:00:00' }],
    ['2024-12-31T23:00:00Z', { date: '2024-12-31', time: '23:00:00' }],
    ['', null],
    [null, null],
  ])('stored %j splits into %j', (stored, fields) => {
    expect(splitStoredTime(stored)).toEqual(fields);
  });
});

describe('the network creation form', () => {
  const form = (over: Partial<CreateNetworkForm>): CreateNetworkForm => ({
    ...defaultCreateForm(new Date(2025, 5, 1)),
    name: 'Grid',
    ...over,
  });

  it.each([
    ['a name and the defaults', {}, []],
    ['no name', { name: '   ' }, ['Network name is required']],
    ['no resolution', { resolutionValue: ' ' }, ['Time resolution is required']],
    ['no name and no resolution', { name: '', resolutionValue: '' }, ['Network name is required', 'Time resolution is required']],
    ['a resolution of 0', { resolutionValue: '0' }, ['Time resolution must be positive']],
    ['a resolution without digits', { resolutionValue: 'abc' }, ['Time resolution must be positive']],
    ['an end before the start', { endDate: '2024-12-31' }, ['End time must be after start time']],
    ['a mistyped end year at one minute', { endDate: '9025-12-31', resolutionUnit: 'minutes' }, [expect.stringMatching(/^Time axis too long: /)]],
  ])('%s', (_what, over, problems) => {
    expect(checkCreateForm(form(over as Partial<CreateNetworkForm>)).problems).toEqual(problems);
  });

  it('sends the name and description trimmed, the resolution in minutes and the times as typed', () => {
    const f = form({ name: '  My Network ', description: ' test ', resolutionValue: '24', endTime: '23:00:00' });
    const check = checkCreateForm(f);
    expect(check.axis.ok).toBe(true);
    expect(toNetworkConfig(f, check.axis.ok ? check.axis.minutes : 0)).toEqual({
      name: 'My Network',
      description: 'test',
      timeResolutionMinutes: 1440,
      startDateTime: '2025-01-01 00:00:00',
      endDateTime: '2025-12-31 23:00:00',
      initializeWithDefaultCarriers: true,
    });
  });
});
