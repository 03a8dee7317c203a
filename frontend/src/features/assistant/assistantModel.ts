// The assistant's rules: which questions are about the model, which facts
// are gathered for them from the native side, the system message, and the
// message list sent to the language model.
import { command, errorMessage, type ChatMessage, type QuickQuestionType } from '@/bridge';
import type { NetworkMapData } from '@/features/network-manager';

export interface AssistantMessage {
  id: string;
  content: string;
  isUser: boolean;
  timestamp: number;
}

/** The networks in view: networkKey → its map data. */
export type NetworkData = Record<string, NetworkMapData>;

/** How many chat messages travel with each question, the new one included. */
export const HISTORY_LENGTH = 6;

export const NO_KEY_ANSWER = 'Please set your API key in the chat settings.';
export const FACTS_FAILED_NOTE = '\n*Note: Could not load model data for analysis.*\n';

const MODEL_WORDS = ['model', 'database', 'components', 'timeseries', 'analyze', 'validation', 'optimization', 'network', 'review', 'check', 'how many', 'what type'];
const COMPREHENSIVE_WORDS = ['evaluate', 'assessment', 'why', 'solving', 'problems', 'issues', 'comprehensive', 'complete', 'full analysis', 'tell me about'];

const containsAny = (text: string, words: string[]) => words.some((w) => text.includes(w));

export function classifyQuestion(question: string): { model: boolean; comprehensive: boolean } {
  const text = question.toLowerCase();
  return { model: containsAny(text, MODEL_WORDS), comprehensive: containsAny(text, COMPREHENSIVE_WORDS) };
}

export function networkContext(networks: NetworkData, visible: Iterable<string>): string {
  return [...visible]
    .filter((key) => networks[key])
    .map((key) => {
      const data = networks[key];
      return `Network: ${data.network_name || `Network ${data.network_id}`}`;
    })
    .join('\n');
}

const COMPREHENSIVE: Array<[QuickQuestionType, string]> = [
  ['component_counts', '**Detailed Component Analysis:**'],
  ['has_timeseries', '**Timeseries Analysis:**'],
  ['validation_issues', '**Model Validation:**'],
  ['optimization_readiness', '**Optimization Assessment:**'],
];
const FOCUSED: Array<[QuickQuestionType, string, string[]]> = [
  ['has_timeseries', '**Timeseries Data:**', ['timeseries', 'time series']],
  ['component_counts', '**Component Details:**', ['how many', 'component', 'breakdown', 'buses', 'generators', 'lines', 'storage', 'types']],
  ['validation_issues', '**Validation Status:**', ['validation', 'check', 'review']],
  ['optimization_readiness', '**Optimization Readiness:**', ['optimization', 'ready']],
];

/**
 * The model facts for a question: empty unless it is a model question with
 * a network in view; the summary and the quick answers the question calls for.
 */
export async function gatherModelFacts(question: string, networks: NetworkData, visible: string[]): Promise<string> {
  const { model, comprehensive } = classifyQuestion(question);
  const first = visible.find((key) => networks[key]);
  if (!model || first === undefined) return '';
  const dbPath = first.slice(0, first.lastIndexOf(':'));
  const networkId = networks[first].network_id;
  const ask = (questionType: QuickQuestionType) => command('answer_quick_question', { request: { dbPath, networkId, questionType } });
  try {
    const summary = await command('get_model_summary', { dbPath, networkId });
    let facts = `\n**Current Model Analysis:**\n${summary}\n`;
    const text = question.toLowerCase();
    if (comprehensive) {
      for (const [type, heading] of COMPREHENSIVE) {
        try {
          facts += `\n${heading}\n${await ask(type)}\n`;
        } catch (error) {
          console.warn(`⚠️ [Assistant] Quick question ${type} failed:`, errorMessage(error));
        }
      }
    } else {
      for (const [type, heading, words] of FOCUSED) {
        if (containsAny(text, words)) facts += `\n${heading}\n${await ask(type)}\n`;
      }
    }
    return facts;
  } catch (error) {
    console.warn('⚠️ [Assistant] Could not load model data:', errorMessage(error));
    return FACTS_FAILED_NOTE;
  }
}

export function systemMessage(context: string, facts: string): string {
  return [
    'You are an expert energy systems modelling assistant for the "Voltaryne" application - a power systems modelling tool built on PyPSA.',
    'IMPORTANT: When the user asks about "Voltaryne", they mean this energy modelling software application, not anything else of that name.',
    '',
    '**Your Role:**',
    '- An expert in PyPSA (Python for Power System Analysis)',
    '- A power systems optimization specialist',
    '- An energy modelling consultant for the Voltaryne application',
    '',
    '**Core Knowledge Areas:**',
    '- Power system planning and operation',
    '- Renewable energy integration and curtailment analysis',
    '- Energy storage and sector coupling',
    '- Transmission network modelling and congestion analysis',
    '- Capacity expansion planning and optimization',
    '- Economic dispatch and unit commitment',
    '',
    '**Voltaryne Software Context:**',
    'This application provides:',
    '- Interactive network visualization and editing',
    '- Component-based modelling (buses, generators, loads, lines, transformers, storage)',
    '- Time series data management for renewables and demand',
    '- PyPSA optimization backend integration',
    '- Results analysis and visualization tools',
    '',
    '**Current User Context:**',
    context ? `Active Networks:\n${context}` : 'No networks currently loaded',
    '',
    ...(facts ? [`**Live Model Data:**${facts}`, ''] : []),
    '**Communication Guidelines:**',
    '- Give precise, technically accurate guidance',
    '- Explain clearly, with practical examples',
    "- Follow PyPSA's conventions and best practices",
    "- Suggest specific modelling methods for the user's case",
    '- Help interpret results and improve models',
    '- When live model data is present, refer to it; for evaluation questions use all of it, combine its sections into recommendations, and always cite the actual component counts, validation status and optimization readiness',
    '',
    '**FORMATTING REQUIREMENTS:**',
    'You MUST use clean, standard markdown formatting.',
    '- Use "##" headings for main topics and "###" for sub-topics',
    '- Put every list item on its own line, starting with a hyphen and a blank',
    '  Correct:',
    '  - First item',
    '  - Second item',
    '  Incorrect: - First item - Second item',
    '- Use **bold** for key terms and *italics* for highlighting',
    '- Use `inline code` for variable names',
    '- Use > block quotes for important tips',
    '- Keep a professional tone without excessive emojis',
    '',
    'Focus on practical energy systems modelling help within the Voltaryne application context.',
  ].join('\n');
}

/** The system message, then the last HISTORY_LENGTH chat messages. */
export function messageList(system: string, chat: AssistantMessage[]): ChatMessage[] {
  return [
    { role: 'system', content: system },
    ...chat.slice(-HISTORY_LENGTH).map((m): ChatMessage => ({ role: m.isUser ? 'user' : 'assistant', content: m.content })),
  ];
}

export function debugAnswer(networks: NetworkData, visible: string[], selectedContext: string): string {
  const info = {
    visibleNetworksCount: visible.length,
    visibleNetworksList: visible,
    allNetworksCount: Object.keys(networks).length,
    selectedNetworkDropdown: selectedContext,
  };
  const lines = Object.entries(networks).map(
    ([key, data]) => `- Key: \`${key}\` → Network: ${data.network_name} (ID: ${data.network_id})`,
  );
  return `**Debug Info:**\n\`\`\`json\n${JSON.stringify(info, null, 2)}\n\`\`\`\n\n**Networks Details:**\n${lines.join('\n')}`;
}
