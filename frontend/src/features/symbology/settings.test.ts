import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { changeKindField } from './SymbologyModal';
import { createCarrierSymbologySettings, createDefaultSymbologySettings, findPreset, getColorRampColors } from './settings';
import { useNetworkSymbology } from './useNetworkSymbology';

describe('settings and presets', () => {
  it('falls back to PuBu for an unknown ramp', () => {
    expect(getColorRampColors('diverging', 'RdYlGn')[5]).toBe('#1a9850');
    expect(getColorRampColors('nope', 'x')).toEqual(getColorRampColors('continuous', 'PuBu'));
  });

  it('colours every kind by carrier in the carrier settings, without arrow direction on edges', () => {
    const s = createCarrierSymbologySettings();
    expect(Object.values(s).every((e) => e.colorBy === 'carrier')).toBe(true);
    expect('arrowDirection' in s.line).toBe(false);
  });

  it('sizes lines by s_nom and links by p_nom in "Network Flow", showing buses, lines and links only', () => {
    const preset = findPreset('network-flow')!;
    expect([preset.settings.line.sizeBy, preset.settings.link.sizeBy]).toEqual(['s_nom', 'p_nom']);
    expect(Object.entries(preset.visibility).filter(([, v]) => v).map(([k]) => k)).toEqual(['buses', 'lines', 'links']);
  });

  it('changes colorBy with its ramp and range', () => {
    const line = createDefaultSymbologySettings().line;
    const usage = changeKindField(line, 'colorBy', 'usage');
    expect(usage).toMatchObject({ colorRampType: 'diverging', colorRamp: 'GnYlRd', colorMin: 0, colorMax: 1 });
    const attribute = changeKindField({ ...usage, colorMin: 3, colorMax: 9 }, 'colorBy', 's_nom');
    expect(attribute).toMatchObject({ colorRampType: 'continuous', colorRamp: 'PuBu', colorMin: 3, colorMax: 9 });
    const none = changeKindField(attribute, 'colorBy', null);
    expect(['colorRampType', 'colorRamp', 'colorMin', 'colorMax'].some((k) => k in none)).toBe(false);
  });
});

describe('useNetworkSymbology', () => {
  it('keeps settings and visibility per network, the default preset on first showing', () => {
    const { result, rerender } = renderHook(({ key }) => useNetworkSymbology(key), { initialProps: { key: 'a' as string | null } });
    act(() => result.current.toggleLayer('generators'));
    act(() => void result.current.saveSettings(createCarrierSymbologySettings()));
    expect(result.current.visibility.generators).toBe(false);
    expect(result.current.settings.bus.colorBy).toBe('carrier');
    rerender({ key: 'b' });
    expect(result.current.visibility.generators).toBe(true);
    expect(result.current.settings.bus.colorBy).toBeNull();
    act(() => result.current.mergeVisibility({ buses: false }));
    expect(result.current.visibility).toMatchObject({ buses: false, geojson: true });
    rerender({ key: 'a' });
    expect(result.current.settings.bus.colorBy).toBe('carrier');
  });
});
