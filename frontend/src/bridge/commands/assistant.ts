// The assistant panel's commands: the model facts read from the network
// database, the language-model call, and the key kept in the keyring.
import type * as G from './generated';
import type { Refine, Refined } from './refine';

export type QuickQuestionType = 'component_counts' | 'has_timeseries' | 'validation_issues' | 'optimization_readiness';

export type ChatMessage = Refine<G.ChatMessage, { role: 'system' | 'user' | 'assistant' }>;

/** remembered: false when no keyring runs and the key is kept for this run only. */
export type AssistantKey = G.AssistantKey;

export interface AssistantCommands {
  /** Markdown. */
  answer_quick_question: Refined<
    'answer_quick_question',
    { args: { request: Refine<G.QuickQuestionRequest, { questionType: QuickQuestionType }> } }
  >;
  /** The reply's text (Markdown). */
  call_claude_api: Refined<'call_claude_api', { args: { request: Refine<G.ClaudeRequest, { messages: ChatMessage[] }> } }>;
}
