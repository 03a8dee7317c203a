// The import and export dialogs (the GeoJSON layer's among them), and the
// path picking they share with the other dialogs that ask for a file or a folder.
export { PathPickerProvider, usePathPicker, choosePath, type PathRequest, type PickPath, type PickerMode } from './PathPicker';
export { baseName, databaseFileName, folderOf, placeIn, resolveTypedPath, typedPathProblem } from './paths';
export { QueuedTransferDialog, IMPORT_QUEUED_TEXT, exportQueuedText } from './QueuedTransferDialog';
export type { TransferKind } from './transferKinds';
export { ExcelImportDialog, ExcelExportDialog, excelExportName, type ExcelTargetNetwork } from './ExcelDialogs';
export { useCloseAfter } from './useCloseAfter';
export { GeoJsonImportDialog, layerNameOf, type GeoJsonTarget } from './GeoJsonImportDialog';
