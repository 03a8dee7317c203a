// Updates of the application: the banner above the header toolbar and the
// check behind it.
export { UpdateBanner } from './UpdateBanner';
export { useUpdateChecker, type UpdateChecker, type UpdateCheckerState } from './useUpdateChecker';
