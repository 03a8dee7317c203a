// The status bar: the job indicator at the left; in the centre
// the current network and its scenario, with the scenario switch.
import { Database, Layers } from 'lucide-react';
import { JobStatusIndicator } from '@/features/job-queue';
import { useCurrentScenario, useNetworkManager } from '@/features/network-manager';
import { Select, SelectContent, SelectItem, SelectTrigger } from '@/components/ui';
import { cn } from '@/lib/utils';

export interface StatusBarProps {
  jobsShown: boolean;
  onToggleJobs(): void;
}

export function StatusBar({ jobsShown, onToggleJobs }: StatusBarProps) {
  const { currentNetwork, isTransitioning } = useNetworkManager();
  const scenario = useCurrentScenario();
  return (
    <footer
      data-testid="status-bar"
      className="flex h-6 shrink-0 items-center gap-4 border-t bg-muted/50 px-4 text-xs"
    >
      <div className="w-32 shrink-0">
        <JobStatusIndicator jobsShown={jobsShown} onToggle={onToggleJobs} />
      </div>
      <div className="flex min-w-0 flex-1 items-center justify-center gap-3 font-mono">
        {currentNetwork ? (
          <>
            <span data-testid="status-network" className="flex min-w-0 items-center gap-1 truncate" title={currentNetwork.dbPath}>
              <Database className="h-3 w-3 shrink-0 text-primary" aria-hidden />
              <span className="truncate">
                {currentNetwork.dbName} / {currentNetwork.networkInfo.name}
              </span>
              {currentNetwork.isLoading && <span className="text-muted-foreground"> (loading…)</span>}
              {currentNetwork.error && <span className="text-destructive"> ({currentNetwork.error})</span>}
            </span>
            {scenario.current && (
              <Select value={String(scenario.current.id)} onValueChange={(id) => scenario.select(Number(id))}>
                <SelectTrigger
                  aria-label="Scenario"
                  data-testid="status-scenario"
                  data-master={scenario.isMaster}
                  className={cn(
                    'h-5 gap-1 rounded px-1.5 py-0 text-xs shadow-none',
                    scenario.isMaster ? 'border-primary/40 text-primary' : 'border-amber-500/60 bg-amber-500/15 text-amber-600 dark:text-amber-400',
                  )}
                >
                  <Layers className="h-3 w-3" aria-hidden />
                  <span>{scenario.current.name}</span>
                </SelectTrigger>
                <SelectContent className="bottom-full top-auto mb-1 mt-0 min-w-[12rem]">
                  {scenario.scenarios.map((s) => (
                    <SelectItem key={s.id} value={String(s.id)}>
                      {s.name}
                      {s.is_master && <span className="ml-2 text-muted-foreground">(master)</span>}
                    </SelectItem>
                  ))}
                </SelectContent>
              </Select>
            )}
          </>
        ) : (
          <span data-testid="status-network" className="text-muted-foreground">
            {isTransitioning ? 'Opening network…' : 'No network open'}
          </span>
        )}
      </div>
      <div className="w-32 shrink-0" />
    </footer>
  );
}
