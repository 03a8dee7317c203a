// The settings of one network for one scenario: unmet load, discount rate,
// default solver, currency, and the network's notes. It keeps the values
// shown and the values last loaded or saved; Save writes the fields that
// differ (networkSettings.ts), whole or not at all.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import { confirm, errorMessage, type Id } from '@/bridge';
import { Button, Input, Textarea } from '@/components/ui';
import { useCloseAfter } from '@/features/transfer-dialogs';
import { queryKeys } from '@/lib/query';
import { cn } from '@/lib/utils';
import { Field, ModalShell } from './ModalShell';
import { changedFields, CURRENCIES, DEFAULT_SETTINGS, loadSettings, saveSettings, type SettingsForm } from './networkSettings';

/** How long "Configuration saved successfully" shows before the dialog closes. */
export const SAVED_CLOSE_DELAY_MS = 1500;

export const UNSAVED_CHANGES_QUESTION = 'You have unsaved changes. Are you sure you want to close?';

export interface NetworkConfigPanelProps {
  isOpen: boolean;
  onClose(): void;
  dbPath: string;
  networkId: Id;
  networkName: string;
  scenarioId?: Id | null;
}

type Status = { kind: 'info' | 'success' | 'error'; text: string } | null;

export function NetworkConfigPanel({ isOpen, onClose, dbPath, networkId, networkName, scenarioId }: NetworkConfigPanelProps) {
  const queryClient = useQueryClient();
  const target = { dbPath, networkId, scenarioId: scenarioId ?? null };
  const queryKey = queryKeys.networkData(dbPath, networkId, 'settings', target.scenarioId);
  const query = useQuery({
    queryKey,
    queryFn: () => loadSettings(target),
    enabled: isOpen && dbPath !== '' && networkId !== 0,
    staleTime: 0,
    gcTime: 0,
  });

  const [loaded, setLoaded] = useState<SettingsForm>(DEFAULT_SETTINGS);
  const [form, setForm] = useState<SettingsForm>(DEFAULT_SETTINGS);
  const [saving, setSaving] = useState(false);
  const [status, setStatus] = useState<Status>(null);

  useEffect(() => {
    if (query.data) {
      setLoaded(query.data);
      setForm(query.data);
    }
  }, [query.data]);

  const dirty = changedFields(loaded, form).length > 0;

  const requestClose = async () => {
    if (saving) return;
    if (dirty) {
      if (!(await confirm(UNSAVED_CHANGES_QUESTION))) return;
    }
    onClose();
  };

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') void requestClose();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  });

  useCloseAfter(status?.kind === 'success', SAVED_CLOSE_DELAY_MS, onClose);

  if (!isOpen) return null;

  const loading = query.isFetching && !query.data;
  const update = (next: Partial<SettingsForm>) => {
    setStatus(null);
    setForm((f) => ({ ...f, ...next }));
  };

  const save = async () => {
    setSaving(true);
    setStatus({ kind: 'info', text: 'Saving configuration...' });
    try {
      await saveSettings(target, loaded, form);
      setLoaded(form);
      queryClient.setQueryData(queryKey, form);
      setStatus({ kind: 'success', text: 'Configuration saved successfully' });
    } catch (error) {
      console.error('❌ [NetworkConfigPanel] Failed to save configuration:', error);
      setStatus({ kind: 'error', text: `Failed to save configuration: ${errorMessage(error)}` });
    } finally {
      setSaving(false);
    }
  };

  const shownStatus: Status = loading
    ? { kind: 'info', text: 'Loading configuration...' }
    : query.error
      ? { kind: 'error', text: `Failed to load configuration: ${errorMessage(query.error)}` }
      : status;

  return (
    <ModalShell
      title="Network Settings"
      level="top"
      onRequestClose={() => void requestClose()}
      testId="network-config-panel"
      footer={
        <>
          <Button variant="outline" disabled={saving} onClick={() => void requestClose()}>
            Cancel
          </Button>
          <Button disabled={!dirty || loading || saving} onClick={() => void save()}>
            {saving ? 'Saving...' : 'Save Settings'}
          </Button>
        </>
      }
    >
      <div className="text-sm">
        <p>
          Network: <span className="font-medium">{networkName}</span>
        </p>
        {scenarioId != null && <p className="text-xs text-muted-foreground">Configuring settings for scenario ID: {scenarioId}</p>}
      </div>
      {shownStatus && (
        <p
          role={shownStatus.kind === 'error' ? 'alert' : 'status'}
          data-testid="settings-status"
          className={cn(
            'rounded-md border px-3 py-2 text-sm',
            shownStatus.kind === 'error' && 'border-destructive/50 bg-destructive/10 text-destructive',
            shownStatus.kind === 'success' && 'border-green-600/40 bg-green-600/10 text-green-700 dark:text-green-400',
          )}
        >
          {shownStatus.text}
        </p>
      )}
      <fieldset disabled={saving || loading} className="space-y-4">
        <Section title="Reliability Analysis">
          <label className="flex items-center gap-2 text-sm">
            <input type="checkbox" checked={form.unmet_load_active} onChange={(e) => update({ unmet_load_active: e.target.checked })} />
            Enable Unmet Load Generators
          </label>
          <p className="text-xs text-muted-foreground">
            When enabled, adds high-cost generators to track unserved energy and ensure feasible solutions.
          </p>
        </Section>
        <Section title="Capacity Expansion">
          <Field
            label="Discount Rate (annual)"
            htmlFor="discount-rate"
            hint="Annual discount rate for multi-period capacity expansion planning (0.01 = 1%)."
          >
            <Input
              id="discount-rate"
              type="number"
              min={0}
              max={1}
              step={0.001}
              placeholder="0.01"
              value={form.discount_rate}
              onChange={(e) => update({ discount_rate: e.target.value })}
            />
          </Field>
        </Section>
        <Section title="Solver Configuration">
          <Field label="Default Solver" htmlFor="solver-name" hint="Default optimization solver (e.g., highs, gurobi, cplex).">
            <Input id="solver-name" placeholder="highs" value={form.solver_name} onChange={(e) => update({ solver_name: e.target.value })} />
          </Field>
        </Section>
        <Section title="Currency Configuration">
          <Field
            label="Currency"
            htmlFor="currency"
            hint="Currency for cost calculations and reporting. Common options: USD, EUR, GBP."
          >
            <Input id="currency" list="currency-options" placeholder="USD" value={form.currency} onChange={(e) => update({ currency: e.target.value })} />
            <datalist id="currency-options">
              {CURRENCIES.map((c) => (
                <option key={c.value} value={c.value} label={c.label} />
              ))}
            </datalist>
          </Field>
        </Section>
        <Section title="Network Notes">
          <Field
            label="Notes & Documentation"
            htmlFor="network-notes"
            hint="Record important information, assumptions, and analysis notes for this network."
          >
            <Textarea
              id="network-notes"
              rows={5}
              placeholder="Add your notes, observations, and analysis about this network here..."
              value={form.notes}
              onChange={(e) => update({ notes: e.target.value })}
            />
          </Field>
        </Section>
      </fieldset>
    </ModalShell>
  );
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="space-y-2 rounded-md border p-3">
      <h3 className="text-sm font-semibold">{title}</h3>
      {children}
    </section>
  );
}
