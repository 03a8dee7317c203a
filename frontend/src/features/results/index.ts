// The results view and its charts. Loaded only with its
// tab, so the chart library stays out of the first bundle.
export { ResultsPanel as default } from './ResultsPanel';
