// The Output Summary: five key figures of the solve (of all years or of
// one) and the solver's full output as JSON.
import { Activity, Calculator, Calendar, FileText, Leaf, Zap, type LucideIcon } from 'lucide-react';
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from '@/components/ui';
import { cn } from '@/lib/utils';
import { StatusMessage } from './StatusMessage';
import {
  formatCost,
  formatEmissions,
  formatGeneration,
  formatPercentage,
  formatSolveTime,
  type ResultsSummary,
  type SummaryYear,
} from './summary';

export const NO_RESULTS = 'No solve results available. Run the optimization solver to view results here.';

function Metric({ title, icon: Icon, value, className }: { title: string; icon: LucideIcon; value: string; className?: string }) {
  return (
    <Card data-testid="metric-card">
      <CardContent className="p-4">
        <div className="flex items-center justify-between">
          <span className="text-xs font-medium uppercase tracking-wide text-muted-foreground">{title}</span>
          <Icon className="h-4 w-4 text-muted-foreground" />
        </div>
        <div data-testid={`metric-${title.split(' ')[0].toLowerCase()}`} className={cn('mt-2 text-2xl font-bold', className)}>
          {value}
        </div>
      </CardContent>
    </Card>
  );
}

export function OutputSummary({
  loading,
  error,
  onRetry,
  summary,
  currency,
  year,
}: {
  loading: boolean;
  error: string | null;
  onRetry: () => void;
  summary: ResultsSummary | null;
  currency: string;
  year: SummaryYear;
}) {
  if (loading) return <StatusMessage kind="loading" text="Loading solve results..." />;
  if (error) return <StatusMessage kind="error" text={error} onRetry={onRetry} />;
  if (!summary) return <StatusMessage kind="empty" text={NO_RESULTS} />;
  return (
    <div className="space-y-6">
      <div className="grid grid-cols-1 gap-4 md:grid-cols-2 lg:grid-cols-3 xl:grid-cols-5">
        <Metric title={`TOTAL COST (${currency})`} icon={Calculator} value={formatCost(summary.totalCost)} />
        <Metric title="GENERATION" icon={Zap} value={formatGeneration(summary.generation)} />
        <Metric title="UNMET LOAD" icon={Activity} value={formatPercentage(summary.unmetLoadPercentage)} className="text-red-600" />
        <Metric title="SOLVE TIME" icon={Calendar} value={formatSolveTime(summary.solveTime)} />
        <Metric title="EMISSIONS" icon={Leaf} value={formatEmissions(summary.emissions)} />
      </div>
      <Card>
        <CardHeader>
          <CardTitle className="flex items-center gap-2">
            <FileText className="h-4 w-4" />
            Detailed Results
            {year !== 'all' && <span className="text-sm font-normal text-muted-foreground">({year})</span>}
          </CardTitle>
          <CardDescription>Complete solver output and network statistics</CardDescription>
        </CardHeader>
        <CardContent>
          <pre data-testid="detailed-results" className="max-h-96 overflow-auto rounded-md bg-muted p-4 font-mono text-xs">
            {JSON.stringify(summary.detailedResults, null, 2)}
          </pre>
        </CardContent>
      </Card>
    </div>
  );
}
