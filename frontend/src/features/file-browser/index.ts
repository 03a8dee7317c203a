// The file browser (Part 7.104).
export { FileBrowserPanel } from './FileBrowserPanel';
