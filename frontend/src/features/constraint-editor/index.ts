// The dialog that creates and edits a network's global constraints.
export { ConstraintEditor, type ConstraintEditorProps } from './ConstraintEditor';
export { loadConstraint, saveConstraint, priorityValue, EXAMPLES, type ConstraintData } from './constraint';
