import { describe, expect, it } from 'vitest';
import type { UpdateDownloadEvent } from '@/bridge';
import { applyDownloadEvent, MIN_ESTIMATED_BYTES, noDownload, progressText, type DownloadProgress } from './progress';

const KiB = 1024;
const MiB = 1024 * KiB;
const piece = (chunkLength: number): UpdateDownloadEvent => ({ event: 'Progress', data: { chunkLength } });
const run = (events: UpdateDownloadEvent[]) =>
  events.reduce<DownloadProgress>((s, e) => applyDownloadEvent(s, e), noDownload);

describe('download progress', () => {
  it.each([
    ['a first piece of 64 KiB fixes the estimate at 200 MiB', [64 * KiB], MIN_ESTIMATED_BYTES, (90 * 64 * KiB) / (200 * MiB)],
    ['a first piece of 2 MiB fixes it at 400 MiB', [2 * MiB], 400 * MiB, (90 * 2 * MiB) / (400 * MiB)],
    ['later pieces keep the first estimate', [2 * MiB, 100 * MiB], 400 * MiB, (90 * 102 * MiB) / (400 * MiB)],
    ['more than estimated stops at 90 %', [2 * MiB, 500 * MiB], 400 * MiB, 90],
  ])('%s', (_, pieces, total, progress) => {
    const state = run([{ event: 'Started' }, ...pieces.map(piece)]);
    expect(state.totalBytes).toBe(total);
    expect(state.downloadedBytes).toBe(pieces.reduce((a, b) => a + b, 0));
    expect(state.progress).toBeCloseTo(progress, 10);
    expect(state).toMatchObject({ downloading: true, installing: false });
  });

  it('finishes at 100 % and moves on to installing', () => {
    const state = run([{ event: 'Started' }, piece(MiB), { event: 'Finished' }]);
    expect(state).toMatchObject({ downloading: false, installing: true, progress: 100, downloadedBytes: MiB });
  });

  it.each([
    [{ ...noDownload, progress: 0.4 }, '0%'],
    [{ ...noDownload, progress: 12.6 }, '13%'],
    [{ ...noDownload, progress: 5, downloadedBytes: 12.34 * MiB }, '12.3 MB'],
  ])('reads %o as %s', (state, text) => expect(progressText(state)).toBe(text));
});
