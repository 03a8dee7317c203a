// The timeseries editor, its CSV and outside-data pieces, and the climate
// data dialog (hosted by the map view).
export { TimeseriesEditor, displayNameOf, type TimeseriesEditorProps } from './TimeseriesEditor';
export { ClimateDataDialog, type ClimateDataDialogProps } from './ClimateDataDialog';
export { generateProfile, resolutionCode, networkRange, startYearProblem, SYNTHETIC_PATTERNS, type SyntheticPattern } from './profiles';
export { importSeriesCsv, seriesCsv, guardCsvText, parseUtcSeconds } from './csv';
export { saveCsvText } from './files';
export { ExternalDataService, answerRecords } from './outsideServices';
export {
  getGeneratorOptions,
  getClimateVariables,
  getClimateVariableWithUnit,
  getClimateVariablesWithUnits,
  getResolutions,
  formatGeneratorName,
  formatVariable,
  mapRecordsToPeriods,
} from './outsideData';
