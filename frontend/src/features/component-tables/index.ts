// The component and carrier tables. Loaded only with its tab.
export { ComponentTablesPanel as default } from './ComponentTablesPanel';
export { DatabaseTable, type DatabaseTableProps } from './DatabaseTable';
