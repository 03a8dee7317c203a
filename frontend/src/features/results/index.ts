// The results view and its charts. Loaded only with its
// tab, so the chart library stays out of the first bundle.
export { ResultsViewer as default, type ResultsView } from './ResultsViewer';
