import { Placeholder } from '@/components/Placeholder';

export function ResultsPanel() {
  return (
    <Placeholder title="Results" testId="results-placeholder">
      The stored solve results of the current scenario: objective, costs and capacities by carrier, by year, and dispatch
      charts over the network's time periods, exportable as PNG and CSV.
    </Placeholder>
  );
}
