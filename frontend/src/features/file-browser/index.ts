// The file browser.
export { FileBrowserPanel } from './FileBrowserPanel';
