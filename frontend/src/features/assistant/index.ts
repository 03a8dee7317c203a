// The assistant panel, its API configuration popover and the provider and
// key kept for it. The panel (with its Markdown and highlighting) loads when
// the chat tab is first shown.
import { lazy } from 'react';
export const AssistantPanel = lazy(() => import('./AssistantPanel').then((m) => ({ default: m.AssistantPanel })));
export type { AssistantPanelProps } from './AssistantPanel';
export { ApiConfigPopover } from './ApiConfigPopover';
export { useAssistantKey, type AssistantKeyState } from './useAssistantKey';
export { classifyQuestion, gatherModelFacts, messageList, systemMessage, HISTORY_LENGTH } from './assistantModel';
