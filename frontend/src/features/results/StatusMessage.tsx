// The states a view's body shows instead of its content: loading (a
// spinner), an error (a red icon with "Retry"), or nothing to show.
import { Activity, Loader2 } from 'lucide-react';
import { Button } from '@/components/ui';

export function StatusMessage({ kind, text, onRetry }: { kind: 'loading' | 'error' | 'empty'; text: string; onRetry?: () => void }) {
  return (
    <div data-testid={`status-${kind}`} className="flex min-h-[300px] flex-col items-center justify-center gap-3 text-center text-sm">
      {kind === 'loading' ? (
        <Loader2 className="h-6 w-6 animate-spin text-muted-foreground" />
      ) : (
        <Activity className={kind === 'error' ? 'h-8 w-8 text-red-500' : 'h-8 w-8 text-muted-foreground'} />
      )}
      <p className={kind === 'error' ? 'max-w-xl text-red-600' : 'max-w-xl text-muted-foreground'}>{text}</p>
      {kind === 'error' && onRetry && (
        <Button variant="outline" size="sm" onClick={onRetry}>
          Retry
        </Button>
      )}
    </div>
  );
}
