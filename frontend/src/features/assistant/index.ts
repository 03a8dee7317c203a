// The assistant panel (Part 7.108).
export { AssistantPanel } from './AssistantPanel';
