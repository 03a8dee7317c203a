// The dialog that creates, copies or edits one component. A new component
// is created as soon as the dialog opens (a draft, with its defaults
// stored); each field is then stored in the master scenario as it changes.
// Save keeps the component; Cancel, or any other way of closing, deletes a
// draft.
import { AlertCircle, Info, Loader2 } from 'lucide-react';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { command, confirm, errorMessage, type Carrier, type Component, type ComponentType, type ValidationRule } from '@/bridge';
import { Alert, AlertDescription, Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle } from '@/components/ui';
import {
  columnGroup,
  AttributeCell,
  ScenarioCountsProvider,
  getOrderedGroups,
  groupColumnsByGroup,
  groupDisplayName,
  normaliseRule,
  parseDescriptionOptions,
  renderFieldEditor,
  rulesByName,
  saveComponentField,
  structuralColumns,
  toComponentRecord,
  validationRulesToColumns,
  type AttributeColumn,
  type ComponentRecord,
  type IdOption,
} from '@/features/attributes';
import { useNetworkManager } from '@/features/network-manager';
import { announceNetworkChange } from '@/lib/query';
import { cn } from '@/lib/utils';
import { createComponentDraft, DraftError, loadBuses, loadCarriers, typeLabel, type Position } from './createDraft';

export interface ComponentFormProps {
  isOpen: boolean;
  onClose(): void;
  /** "bus", "generator", "load", "line", "link", "storage_unit" or "store". */
  componentType: string;
  position?: Position | null;
  onSubmit?(): void;
  networkId: number;
  dbPath: string;
  existingComponentId?: number | null;
  copyFromData?: Record<string, unknown> | null;
}

const PLACEHOLDERS: Record<string, string> = {
  name: 'Enter component name...',
  carrier_id: 'Select carrier...',
  bus_id: 'Select bus...',
  bus0_id: 'Select from bus...',
  bus1_id: 'Select to bus...',
};

/** The form's columns: the structural ones, then the rule inputs without carrier, x, y (and type, unit for a bus). */
export function formColumns(type: string, rules: readonly ValidationRule[]): AttributeColumn[] {
  const dropped = new Set(['carrier', 'x', 'y', ...(type.toUpperCase() === 'BUS' ? ['type', 'unit'] : [])]);
  const byName = rulesByName(rules);
  const ruleColumns = validationRulesToColumns(rules).filter((c) => c.isInput && !dropped.has(c.accessorKey));
  return [...structuralColumns(type), ...ruleColumns].map((c) => ({ ...c, groupName: columnGroup(c.accessorKey, byName) }));
}

export function ComponentForm({
  isOpen,
  onClose,
  componentType,
  position = null,
  onSubmit,
  networkId,
  dbPath,
  existingComponentId = null,
  copyFromData = null,
}: ComponentFormProps) {
  const { currentNetworkKey, isInMasterScenario } = useNetworkManager();
  const editMode = existingComponentId !== null && existingComponentId !== undefined;
  const [record, setRecord] = useState<ComponentRecord | null>(null);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [rules, setRules] = useState<ValidationRule[]>([]);
  const [carriers, setCarriers] = useState<Carrier[]>([]);
  const [buses, setBuses] = useState<Component[]>([]);
  const [tab, setTab] = useState('basic');
  const started = useRef(false);
  const draftId = useRef<number | null>(null);
  // A field of the new component was changed: closing by accident would lose it.
  const edited = useRef(false);
  const type = componentType.toLowerCase();
  const label = typeLabel(type);

  const reset = () => {
    started.current = false;
    draftId.current = null;
    edited.current = false;
    setRecord(null);
    setError(null);
    setRules([]);
    setCarriers([]);
    setBuses([]);
    setTab('basic');
    tabChosenFor.current = null;
  };

  useEffect(() => {
    if (!isOpen || !networkId || !dbPath || started.current) return;
    started.current = true;
    const run = async () => {
      if (editMode) {
        console.log(`🔍 Loading existing component ${existingComponentId} for editing...`);
        setLoading(true);
        setError(null);
        try {
          const [r, c, b] = await Promise.all([
            command('list_validation_rules', { dbPath, componentType: type.toUpperCase() as ComponentType }),
            loadCarriers(dbPath, networkId, type),
            loadBuses(dbPath, networkId, type),
          ]);
          setRules(r.map(normaliseRule));
          setCarriers(c);
          setBuses(b);
          const answer = await command('get_component_with_attributes_scenario_aware_single', {
            dbPath,
            componentId: existingComponentId,
            attributeNames: null,
            scenarioId: null,
          });
          setRecord(toComponentRecord(answer, c, b, { alwaysCarrierName: true }));
        } catch (e) {
          setError(`Failed to load component: ${errorMessage(e)}`);
        } finally {
          setLoading(false);
        }
        return;
      }
      if (currentNetworkKey && !isInMasterScenario(currentNetworkKey)) {
        setError('Components can only be created in the master scenario. Please switch to the master scenario to add components.');
        return;
      }
      setLoading(true);
      setError(null);
      console.log(`🔧 Creating new ${type} component...`);
      try {
        const [c, b] = await Promise.all([loadCarriers(dbPath, networkId, type), loadBuses(dbPath, networkId, type)]);
        setCarriers(c);
        setBuses(b);
        const draft = await createComponentDraft(
          { dbPath, networkId, componentType: type, position, copyFromData, carriers: c, buses: b },
          (id) => (draftId.current = id),
        );
        setRules(draft.rules);
        setRecord(draft.record);
      } catch (e) {
        // A failed creation removed its component again; only one that could not be removed stays a draft.
        draftId.current = e instanceof DraftError ? e.leftOver : draftId.current;
        setError(`Failed to create component: ${errorMessage(e)}`);
      } finally {
        setLoading(false);
      }
    };
    void run();
  }, [isOpen, networkId, dbPath, editMode, existingComponentId, type, position, copyFromData, currentNetworkKey, isInMasterScenario]);

  const columns = useMemo(() => (record ? formColumns(type, rules) : []), [record, type, rules]);
  const grouped = useMemo(() => groupColumnsByGroup(columns), [columns]);
  const groups = useMemo(() => getOrderedGroups(type, Object.keys(grouped)).filter((g) => grouped[g]?.length), [type, grouped]);
  const byName = useMemo(() => rulesByName(rules), [rules]);

  // The first group becomes active when the set of columns changes (a new
  // component or new rules), not when a saved field gives a new record.
  const columnSet = useMemo(() => columns.map((c) => `${c.groupName}:${c.accessorKey}`).join('|'), [columns]);
  const tabChosenFor = useRef<string | null>(null);
  useEffect(() => {
    if (groups.length === 0 || tabChosenFor.current === columnSet) return;
    tabChosenFor.current = columnSet;
    setTab(groups[0]);
  }, [groups, columnSet]);

  const close = useCallback(async () => {
    const id = draftId.current;
    reset();
    if (id !== null) {
      console.log('🗑️ Deleting draft component:', id);
      try {
        await command('delete_component', { request: { db_path: dbPath, component_id: id } });
      } catch (e) {
        console.error('❌ Failed to delete draft component:', e);
      }
      // A view that read the network while the draft was open shows it.
      announceNetworkChange({ dbPath, networkId });
    }
    onClose();
  }, [dbPath, networkId, onClose]);

  /** A stray backdrop click or Escape: an edited new component is discarded only when the user says so. */
  const dismiss = useCallback(async () => {
    if (!editMode && draftId.current !== null && edited.current) {
      const question = `Discard the new ${label.toLowerCase()}?`;
      if (!(await confirm(question))) return;
    }
    await close();
  }, [editMode, label, close]);

  useEffect(() => {
    if (!isOpen) return;
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && void dismiss();
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [isOpen, dismiss]);

  const save = async (componentId: number, key: string, value: unknown) => {
    edited.current = true;
    try {
      // A draft's fields are its own until Save: the caller's onSubmit
      // announces the new component then, drawn once with all its fields.
      await saveComponentField({ dbPath, networkId, rules: byName, scenarioId: null, draft: draftId.current === componentId }, componentId, key, value);
    } catch (e) {
      console.error('❌ [UNIFIED] Save failed with error:', e);
      throw e;
    }
  };
  const setKey = (key: string) => (value: unknown) => {
    edited.current = true;
    setRecord((r) => (r ? { ...r, [key]: value } : r));
  };

  const carrierOptions: IdOption[] = carriers.map((c) => ({ id: c.id, name: c.name, displayName: c.nice_name || c.name }));
  const busOptions: IdOption[] = buses.map((b) => ({ id: b.id, name: b.name }));

  const fieldRow = (column: AttributeColumn, index: number) => {
    const key = column.accessorKey;
    const rule = byName.get(key);
    const value = record?.[key];
    let editor;
    const direct =
      ['name', 'carrier_id', 'bus_id', 'bus0_id', 'bus1_id'].includes(key) ||
      column.dataType === 'boolean' ||
      (column.dataType === 'string' && parseDescriptionOptions(column.description));
    if (record && direct) {
      editor = renderFieldEditor(
        key,
        column.dataType,
        value,
        record.id,
        save,
        setKey(key),
        key === 'carrier_id' ? carrierOptions : key.startsWith('bus') ? busOptions : undefined,
        PLACEHOLDERS[key],
        false,
        undefined,
        column.description,
      );
    } else if (record) {
      editor = (
        <AttributeCell
          record={record}
          column={column}
          componentType={type}
          rule={rule}
          dbPath={dbPath}
          networkId={networkId}
          onSave={save}
          onValueChange={setKey(key)}
        />
      );
    }
    return (
      <div key={key} data-testid={`field-${key}`} className={cn('flex items-center justify-between gap-3 px-3 py-1.5', index % 2 ? 'bg-muted/40' : 'bg-background')}>
        <div className="flex min-w-0 items-center gap-1.5 text-sm">
          <span className="truncate">{column.header}</span>
          {column.unit && <span className="rounded bg-muted px-1.5 text-[10px] text-muted-foreground">({column.unit})</span>}
          {rule?.description && (
            <span title={rule.description} className="text-muted-foreground">
              <Info className="h-3.5 w-3.5" />
            </span>
          )}
        </div>
        <div className="w-64 shrink-0">{editor}</div>
      </div>
    );
  };

  const title = loading
    ? `${editMode ? 'Loading' : 'Creating'} ${label}...`
    : record
      ? `${editMode ? 'Edit' : 'Create'} ${label} - ${record.name || 'Unknown'}`
      : `${editMode ? 'Edit' : 'Create'} ${label}`;

  return (
    <Dialog open={isOpen} onOpenChange={(open) => !open && void dismiss()}>
      <DialogContent data-testid="component-form" className="flex max-h-[80vh] max-w-[56rem] flex-col">
        <DialogHeader>
          <DialogTitle>{title}</DialogTitle>
        </DialogHeader>
        {/* The fields scroll; the buttons stay inside the dialog however low the window. */}
        <div className="min-h-[min(500px,calc(80vh-10rem))] flex-1 overflow-auto">
          {loading && (
            <div className="flex items-center gap-2 p-4 text-sm text-muted-foreground">
              <Loader2 className="h-4 w-4 animate-spin" /> {editMode ? 'Loading component...' : 'Creating component...'}
            </div>
          )}
          {error && (
            <Alert variant="destructive" data-testid="component-form-error">
              <AlertCircle className="h-4 w-4" />
              <AlertDescription>{error}</AlertDescription>
            </Alert>
          )}
          {record && !loading && (
            <>
              <div className="mb-2 grid grid-cols-5 gap-1 border-b pb-2" role="tablist">
                {groups.map((g) => (
                  <button
                    key={g}
                    type="button"
                    role="tab"
                    aria-selected={tab === g}
                    onClick={() => setTab(g)}
                    className={cn('rounded px-2 py-1 text-sm', tab === g ? 'bg-blue-600 text-white' : 'hover:bg-accent')}
                  >
                    {groupDisplayName(g)}
                  </button>
                ))}
              </div>
              <ScenarioCountsProvider dbPath={dbPath} networkId={networkId} componentIds={[record.id]}>
                <div className="min-h-[400px] rounded border">{(grouped[tab] ?? []).map(fieldRow)}</div>
              </ScenarioCountsProvider>
            </>
          )}
        </div>
        <DialogFooter className="shrink-0">
          <Button variant="outline" onClick={() => void close()}>
            Cancel
          </Button>
          <Button
            data-testid="component-form-save"
            disabled={!record || loading || !!error}
            onClick={() => {
              draftId.current = null;
              reset();
              onSubmit?.();
              onClose();
            }}
          >
            {editMode ? 'Save Changes' : 'Save Component'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
