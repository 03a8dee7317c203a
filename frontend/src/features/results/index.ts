// The results view and its charts (Parts 7.122, 7.123). Loaded only with its
// tab, so the chart library stays out of the first bundle.
export { ResultsPanel as default } from './ResultsPanel';
