// Deleting components after a confirmation, for the map and the component
// tables; the app shell mounts the one DeleteConfirmationDialog.
export {
  cancelDeletion,
  confirmationTexts,
  confirmDeletion,
  currentDeleteConfirmation,
  deleteComponentsWithConfirmation,
  deleteComponentWithConfirmation,
  performComponentDeletion,
  requestDeleteConfirmation,
  setDeleteConfirmationOpenHook,
  subscribeDeleteConfirmation,
  useDeleteConfirmation,
  type DeleteConfirmationRequest,
  type DeletionResult,
  type RowToDelete,
} from './deletion';
export { DeleteConfirmationDialog } from './DeleteConfirmationDialog';
