// The dialog that creates a global constraint of a network, or edits one:
// its name, description, Python code, priority and active switch, written
// for the current scenario.
import { AlertTriangle, Loader2 } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { errorMessage, type Id } from '@/bridge';
import { Button, Dialog, DialogContent, DialogFooter, DialogHeader, DialogTitle, Input, Label, Textarea } from '@/components/ui';
import { useCurrentScenario } from '@/features/network-manager';
import { CODE_PLACEHOLDER, EMPTY_CONSTRAINT, EXAMPLE_CHOICE, EXAMPLES, loadConstraint, saveConstraint, type ConstraintData } from './constraint';

export interface ConstraintEditorProps {
  open: boolean;
  onClose(): void;
  onSubmit?(): void;
  networkId: Id;
  dbPath: string;
  isEdit?: boolean;
  constraintId?: Id | null;
  initialData?: Partial<ConstraintData> | null;
}

const Required = () => <span className="text-red-500">*</span>;

export function ConstraintEditor({ open, onClose, onSubmit, networkId, dbPath, isEdit = false, constraintId = null, initialData = null }: ConstraintEditorProps) {
  const scenarioId = useCurrentScenario().current?.id ?? null;
  const [form, setForm] = useState<ConstraintData>({ ...EMPTY_CONSTRAINT });
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [example, setExample] = useState(EXAMPLE_CHOICE);
  const createdId = useRef<Id | null>(null);

  useEffect(() => {
    if (!open) return;
    setError(null);
    setExample(EXAMPLE_CHOICE);
    createdId.current = null;
    if (isEdit && constraintId !== null) {
      let live = true;
      setBusy(true);
      loadConstraint(dbPath, constraintId, scenarioId)
        .then((data) => live && setForm(data))
        .catch((e) => live && setError(errorMessage(e)))
        .finally(() => live && setBusy(false));
      return () => {
        live = false;
      };
    }
    setForm(isEdit && initialData ? { ...EMPTY_CONSTRAINT, ...initialData } : { ...EMPTY_CONSTRAINT });
  }, [open, isEdit, constraintId, initialData, dbPath, scenarioId]);

  const set = <K extends keyof ConstraintData>(key: K, value: ConstraintData[K]) => setForm((f) => ({ ...f, [key]: value }));

  const save = async () => {
    setBusy(true);
    setError(null);
    try {
      const id = isEdit && constraintId !== null ? constraintId : createdId.current;
      await saveConstraint(form, { dbPath, networkId, constraintId: id, scenarioId }, (newId) => (createdId.current = newId));
      onSubmit?.();
      onClose();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };

  const editing = isEdit && constraintId !== null;
  return (
    <Dialog open={open} onOpenChange={(o) => !o && !busy && onClose()}>
      <DialogContent data-testid="constraint-editor" className="max-w-[48rem]">
        <DialogHeader>
          <DialogTitle>{isEdit ? 'Edit Constraint' : 'Add New Constraint'}</DialogTitle>
        </DialogHeader>
        <div className="max-h-[70vh] space-y-4 overflow-auto pr-1 text-sm">
          {error && (
            <div role="alert" data-testid="constraint-error" className="flex items-start gap-2 rounded border border-destructive/50 bg-destructive/10 p-2 text-destructive">
              <AlertTriangle className="mt-0.5 h-4 w-4 shrink-0" />
              <span>{error}</span>
            </div>
          )}
          <div className="space-y-1">
            <Label htmlFor="constraint-name">
              Name <Required />
            </Label>
            <p className="text-xs text-muted-foreground">Unique identifier for the constraint (e.g., "max_renewable_share", "emissions_limit")</p>
            <Input id="constraint-name" placeholder="Enter constraint name..." disabled={busy} value={form.name} onChange={(e) => set('name', e.target.value)} />
          </div>
          <div className="space-y-1">
            <Label htmlFor="constraint-description">Description</Label>
            <p className="text-xs text-muted-foreground">Human-readable description of what this constraint does (optional)</p>
            <Input id="constraint-description" placeholder="Enter description..." disabled={busy} value={form.description} onChange={(e) => set('description', e.target.value)} />
          </div>
          <div className="space-y-1">
            <Label htmlFor="constraint-code">
              Constraint Code <Required />
            </Label>
            <p className="text-xs text-muted-foreground">
              Python code that defines the constraint logic. Use PyPSA network object 'n' and solver variables.
              <br />
              <b>Examples:</b> Choose from common constraint patterns or write custom code
            </p>
            <select
              aria-label="Example"
              className="h-8 w-full rounded border border-input bg-transparent px-2"
              disabled={busy}
              value={example}
              onChange={(e) => {
                setExample(e.target.value);
                const chosen = EXAMPLES[e.target.value];
                if (chosen) setForm((f) => ({ ...f, ...chosen }));
              }}
            >
              {[EXAMPLE_CHOICE, ...Object.keys(EXAMPLES)].map((k) => (
                <option key={k} value={k}>
                  {k}
                </option>
              ))}
            </select>
            <Textarea
              id="constraint-code"
              className="min-h-[120px] font-mono text-[12px]"
              placeholder={CODE_PLACEHOLDER}
              autoCapitalize="off"
              autoCorrect="off"
              spellCheck={false}
              disabled={busy}
              value={form.constraint_code}
              onChange={(e) => set('constraint_code', e.target.value)}
            />
          </div>
          <div className="flex gap-6">
            <div className="space-y-1">
              <Label htmlFor="constraint-priority">Priority</Label>
              <p className="text-xs text-muted-foreground">Execution priority (lower numbers execute first). Default: 0</p>
              <Input id="constraint-priority" type="number" placeholder="0" disabled={busy} value={form.priority} onChange={(e) => set('priority', e.target.value)} />
            </div>
            <div className="space-y-1">
              <Label htmlFor="constraint-active">Active</Label>
              <p className="text-xs text-muted-foreground">Whether this constraint should be applied during optimization</p>
              <input id="constraint-active" type="checkbox" className="h-4 w-4" disabled={busy} checked={form.is_active} onChange={(e) => set('is_active', e.target.checked)} />
            </div>
          </div>
        </div>
        <DialogFooter>
          <Button variant="outline" disabled={busy} onClick={onClose}>
            Cancel
          </Button>
          <Button data-testid="constraint-save" disabled={busy} onClick={() => void save()}>
            {busy && <Loader2 className="animate-spin" />}
            {busy ? (editing ? 'Updating...' : 'Creating...') : isEdit ? 'Update Constraint' : 'Create Constraint'}
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
