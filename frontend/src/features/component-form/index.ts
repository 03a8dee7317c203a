// The dialog that creates, copies and edits one component.
export { ComponentForm, formColumns, type ComponentFormProps } from './ComponentForm';
export { createComponentDraft, nearestBuses, ruleDefault, typeLabel, DraftError, type Position } from './createDraft';
