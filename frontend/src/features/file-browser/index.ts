// The file browser.
export { DirectoryWidget, SAVE_DIRECTORY_DELAY_MS } from './DirectoryWidget';
export { databaseInJobMessage, orderEntries, sizeText } from './files';
