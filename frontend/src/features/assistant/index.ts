// The assistant panel.
export { AssistantPanel } from './AssistantPanel';
