// The assistant panel's commands: the model facts read from the network
// database, the language-model call, and the key kept in the keyring.
import type { Id } from './records';

export type QuickQuestionType = 'component_counts' | 'has_timeseries' | 'validation_issues' | 'optimization_readiness';

export interface ChatMessage {
  role: 'system' | 'user' | 'assistant';
  content: string;
}

/** remembered: false when no keyring runs and the key is kept for this run only. */
export interface AssistantKey {
  api_key: string | null;
  remembered: boolean;
}

export interface AssistantCommands {
  /** Markdown. */
  get_model_summary: { args: { dbPath: string; networkId: Id }; result: string };
  /** Markdown. */
  answer_quick_question: {
    args: { request: { dbPath: string; networkId: Id; questionType: QuickQuestionType } };
    result: string;
  };
  /** The reply's text (Markdown). */
  call_claude_api: { args: { request: { api_key: string; messages: ChatMessage[] } }; result: string };
  get_assistant_api_key: { args: void; result: AssistantKey };
  /** An empty key forgets it; api_key of the answer is always null. */
  set_assistant_api_key: { args: { apiKey: string }; result: AssistantKey };
}
