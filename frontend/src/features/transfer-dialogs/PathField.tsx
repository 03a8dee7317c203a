// A chosen file or folder: its path, shown but not typed, and "Browse" to
// choose it, with an optional hint below.
import type { ReactNode } from 'react';
import { Button, Input, Label } from '@/components/ui';

export function PathField(props: {
  id: string;
  label: ReactNode;
  value: string;
  placeholder?: string;
  disabled: boolean;
  onBrowse: () => void;
  hint?: ReactNode;
}) {
  return (
    <div className="space-y-1.5">
      <Label htmlFor={props.id}>{props.label}</Label>
      <div className="flex gap-2">
        <Input id={props.id} readOnly value={props.value} placeholder={props.placeholder} />
        <Button variant="outline" disabled={props.disabled} onClick={props.onBrowse}>
          Browse
        </Button>
      </div>
      {props.hint && <p className="text-xs text-muted-foreground">{props.hint}</p>}
    </div>
  );
}
