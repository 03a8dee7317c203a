// The component and carrier tables (Part 7.121). Loaded only with its tab.
export { ComponentTablesPanel as default } from './ComponentTablesPanel';
