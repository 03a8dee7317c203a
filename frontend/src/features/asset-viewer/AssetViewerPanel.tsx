// The right area's "Asset" tab: the component picked on the map or in a
// table, its attributes group by group (inputs or outputs), each with an
// editor. Attribute edits are stored in the current scenario; name,
// coordinates, carrier and buses change the component itself.
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { AlertCircle, Loader2 } from 'lucide-react';
import { useCallback, useMemo, useState } from 'react';
import { command, type Carrier, type Component, type ComponentType, type ValidationRule } from '@/bridge';
import { Badge, Combobox } from '@/components/ui';
import {
  ATTRIBUTE_GROUPS,
  columnGroup,
  droppedRuleColumns,
  AttributeCell,
  InputsOutputsSwitch,
  ScenarioCountsProvider,
  getOrderedGroups,
  groupColumnsByGroup,
  groupDisplayName,
  isIdKey,
  normaliseRule,
  parseDescriptionOptions,
  rulesByName,
  saveComponentField,
  structuralColumns,
  toComponentRecord,
  updateRecord,
  validationRulesToColumns,
  type AttributeColumn,
  type AttributeGroupKey,
  type ComponentRecord,
} from '@/features/attributes';
import { useCurrentScenario, useNetworkManager } from '@/features/network-manager';
import { queryKeys } from '@/lib/query';
import { cn } from '@/lib/utils';
import { useSelection } from '@/state/selection';

interface AssetData {
  record: ComponentRecord;
  rules: ValidationRule[];
  carriers: Carrier[];
  buses: Component[];
}

const BUS_FIXED = ['type', 'unit', 'x', 'y', 'sub_network', 'slack_generator'];
const PLACEHOLDERS: Record<string, string> = {
  carrier_id: 'Select carrier...',
  bus_id: 'Select bus...',
  bus0_id: 'Select from bus...',
  bus1_id: 'Select to bus...',
};

/** A unit worth showing under a row's name: not empty, "n/a" or "°", and longer than one character. */
export const showUnit = (unit: string | undefined) => {
  const u = (unit ?? '').trim().toLowerCase();
  return u !== '' && u !== 'n/a' && u !== '°' && u.length > 1;
};

function Empty({ lines }: { lines: string[] }) {
  return (
    <div className="flex h-full flex-col items-center justify-center gap-1 p-4 text-center text-sm text-muted-foreground" data-testid="asset-empty">
      <AlertCircle className="mb-1 h-6 w-6 opacity-60" />
      {lines.map((l) => (
        <div key={l}>{l}</div>
      ))}
    </div>
  );
}

export function AssetViewerPanel() {
  const { selected } = useSelection();
  const { currentNetwork } = useNetworkManager();
  const scenarioId = useCurrentScenario().current?.id ?? null;
  const queryClient = useQueryClient();
  const [showInputs, setShowInputs] = useState(true);
  const dbPath = currentNetwork?.dbPath ?? null;
  const networkId = currentNetwork?.networkInfo.id ?? null;
  const enabled = !!selected && !!dbPath && networkId !== null;
  const key = useMemo(
    () => queryKeys.networkData(dbPath ?? '', networkId ?? 0, 'asset', selected?.id ?? 0, scenarioId),
    [dbPath, networkId, selected?.id, scenarioId],
  );

  const query = useQuery({
    queryKey: key,
    enabled,
    staleTime: 0,
    queryFn: async (): Promise<AssetData> => {
      const asset = selected!;
      const [rules, answer, carriers, buses] = await Promise.all([
        command('list_validation_rules', { dbPath: dbPath!, componentType: asset.component_type.toUpperCase() as ComponentType }),
        command('get_component_with_attributes_scenario_aware_single', { dbPath: dbPath!, componentId: asset.id, attributeNames: [], scenarioId }),
        command('list_carriers', { dbPath: dbPath!, networkId: networkId! }).catch(() => [] as Carrier[]),
        command('list_components', { request: { db_path: dbPath!, network_id: networkId!, component_type: 'BUS' } }).catch(() => [] as Component[]),
      ]);
      return { record: toComponentRecord(answer, carriers, buses), rules: rules.map(normaliseRule), carriers, buses };
    },
  });
  const data = enabled ? query.data : undefined;
  const type = selected?.component_type.toLowerCase() ?? '';

  const columns = useMemo<AttributeColumn[]>(() => {
    if (!data) return [];
    const dropped = droppedRuleColumns(type, BUS_FIXED);
    const byName = rulesByName(data.rules);
    return [...structuralColumns(type), ...validationRulesToColumns(data.rules).filter((c) => !dropped.has(c.accessorKey))].map((c) => ({
      ...c,
      groupName: columnGroup(c.accessorKey, byName),
    }));
  }, [data, type]);
  const rules = useMemo(() => rulesByName(data?.rules ?? []), [data]);

  const setRecord = useCallback(
    (field: string, value: unknown) =>
      queryClient.setQueryData<AssetData>(key, (old) => (old ? { ...old, record: updateRecord(old.record, field, value, old.carriers, old.buses) } : old)),
    // The key is rebuilt each render from the same parts.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [queryClient, dbPath, networkId, selected?.id, scenarioId],
  );

  const save = useCallback(
    async (componentId: number, field: string, value: unknown) => {
      try {
        await saveComponentField({ dbPath: dbPath!, networkId: networkId!, rules, scenarioId, shownIn: key }, componentId, field, value);
      } catch (e) {
        console.error('Failed to save attribute:', e);
        throw e;
      }
    },
    [dbPath, networkId, rules, scenarioId, key],
  );

  if (!selected) return <Empty lines={['No asset selected', 'Select an asset from the map or network tree to view its details']} />;
  if (!enabled) return <Empty lines={['No asset selected', 'Select an asset from the map or network tree to view its details']} />;
  if (query.isPending)
    return (
      <div className="flex items-center gap-2 p-4 text-sm text-muted-foreground">
        <Loader2 className="h-4 w-4 animate-spin" /> Loading asset details...
      </div>
    );
  if (query.isError || !data) {
    console.error('Failed to load asset data:', query.error);
    return <Empty lines={['No component selected']} />;
  }

  const record = data.record;
  const grouped = groupColumnsByGroup(columns.filter((c) => c.isInput === showInputs));
  const groups = getOrderedGroups(type, ['basic', ...data.rules.map((r) => r.group_name || 'other')]).filter((g) => grouped[g]?.length);
  const unset = new Set(data.rules.map((r) => r.attribute_name).filter((n) => !(n in record)));

  const editor = (c: AttributeColumn) => {
    const k = c.accessorKey;
    const value = record[k];
    const choices = c.dataType === 'string' ? parseDescriptionOptions(c.description) : null;
    if (c.isInput && (isIdKey(k) || choices)) {
      const options = choices
        ? choices.map((o) => ({ value: o, label: o }))
        : k === 'carrier_id'
          ? data.carriers.map((x) => ({ value: String(x.id), label: x.nice_name || x.name }))
          : data.buses.map((b) => ({ value: String(b.id), label: b.name }));
      return (
        <Combobox
          value={value === null || value === undefined ? '' : String(value)}
          options={options}
          width={100}
          placeholder={PLACEHOLDERS[k] ?? 'Select...'}
          onChange={(v) => {
            const chosen = Array.isArray(v) ? v[0] : v;
            const next = isIdKey(k) ? Number.parseInt(String(chosen), 10) : chosen;
            save(record.id, k, next)
              .then(() => setRecord(k, next))
              .catch((e) => console.error(`❌ [AssetViewer] Save failed for ${k}`, e));
          }}
        />
      );
    }
    return (
      <AttributeCell
        record={record}
        column={c}
        componentType={type}
        rule={rules.get(k)}
        dbPath={dbPath!}
        networkId={networkId!}
        onSave={save}
        onValueChange={(v) => setRecord(k, v)}
        isOutput={!c.isInput}
      />
    );
  };

  return (
    <div className="flex h-full flex-col" data-testid="asset-viewer">
      <div className="space-y-2 border-b p-4">
        <div className="flex items-center gap-2">
          <span className="truncate text-lg font-semibold" data-testid="asset-name">
            {record.name || 'Unnamed'}
          </span>
          <Badge variant="outline" className="text-[10px] uppercase">
            {selected.component_type}
          </Badge>
        </div>
        <InputsOutputsSwitch value={showInputs} onChange={setShowInputs} className="bg-muted" />
      </div>
      <ScenarioCountsProvider dbPath={dbPath!} networkId={networkId!} componentIds={[record.id]}>
        <div className="min-h-0 flex-1 overflow-auto">
          {groups.length === 0 ? (
            <Empty
              lines={[
                `No ${showInputs ? 'input' : 'output'} attributes available`,
                `Try switching to ${showInputs ? 'outputs' : 'inputs'} or select a different component`,
              ]}
            />
          ) : (
            groups.map((g) => (
              <section key={g} className="pb-2">
                <h4 className="border-b px-4 pb-1 pt-3 text-base font-semibold uppercase">
                  {ATTRIBUTE_GROUPS[g as AttributeGroupKey]?.displayName ?? groupDisplayName(g)}
                </h4>
                {grouped[g].map((c, i) => (
                  <div key={c.accessorKey} data-testid={`asset-row-${c.accessorKey}`} className={cn('grid grid-cols-[2fr_3fr] items-center gap-2 px-4 py-1', i % 2 && 'bg-muted/30')}>
                    <div className="min-w-0">
                      <div className="text-[13px]">
                        {c.header}
                        {c.isRequired && <span className="text-destructive"> *</span>}
                        {unset.has(c.accessorKey) && <span className="ml-1 text-[10px] italic text-muted-foreground">(not set)</span>}
                      </div>
                      {showUnit(c.unit) && <div className="text-[11px] text-muted-foreground">({c.unit})</div>}
                    </div>
                    <div className="min-w-0">{editor(c)}</div>
                  </div>
                ))}
              </section>
            ))
          )}
        </div>
      </ScenarioCountsProvider>
    </div>
  );
}
