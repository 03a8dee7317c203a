// The assistant panel's three commands. The native side does not
// register them: today they are answered "Command … not found".
import type { Id } from './records';

export type QuickQuestionType = 'component_counts' | 'has_timeseries' | 'validation_issues' | 'optimization_readiness';

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

export interface AssistantCommands {
  get_model_summary: { args: { dbPath: string; networkId: Id }; result: string };
  answer_quick_question: {
    args: { request: { dbPath: string; networkId: Id; questionType: QuickQuestionType } };
    result: string;
  };
  call_claude_api: { args: { request: { api_key: string; messages: ChatMessage[] } }; result: string };
}
