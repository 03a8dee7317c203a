// The user settings dialog.
export { SettingsDialog, type SettingsDialogProps } from './SettingsDialog';
export { saveSettings, checkSetting, SettingsValidationError } from './settingsModel';
