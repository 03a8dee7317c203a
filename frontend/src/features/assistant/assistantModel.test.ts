import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, installFakeBridge, type FakeBridge } from '@/bridge/fake';
import type { NetworkMapData } from '@/features/network-manager';
import { classifyQuestion, gatherModelFacts, messageList, systemMessage, type AssistantMessage } from './assistantModel';

const key = 'C:\\models\\grid.db:3';
const networks: Record<string, NetworkMapData> = { [key]: { network_id: 3, network_name: 'Grid', nodes: [], edges: [] } };

let fake: FakeBridge;
beforeEach(() => {
  fake = installFakeBridge();
  fake.handle('get_model_summary', () => 'SUMMARY');
  fake.handle('answer_quick_question', ({ request }) => `ANSWER ${request.questionType}`);
  vi.spyOn(console, 'warn').mockImplementation(() => {});
});
afterEach(() => {
  installBridge(null);
  vi.restoreAllMocks();
});

describe('assistant facts', () => {
  it.each([
    ['How many components does my model have and what types?', true, false],
    ['Can you evaluate my model and tell me why it might not be solving?', true, true],
    ['Why is the sky blue?', false, true],
    ['Hello', false, false],
  ])('"%s" is a model question: %s, comprehensive: %s', (q, model, comprehensive) =>
    expect(classifyQuestion(q)).toEqual({ model, comprehensive }));

  it('a component question gathers the summary and the component details only', async () => {
    const facts = await gatherModelFacts('How many components does my model have and what types?', networks, [key]);
    expect(facts).toBe('\n**Current Model Analysis:**\nSUMMARY\n\n**Component Details:**\nANSWER component_counts\n');
    expect(fake.calls('get_model_summary')[0].args).toEqual({ dbPath: 'C:\\models\\grid.db', networkId: 3 });
  });

  it('an evaluation gathers all four answers in order, skipping one that fails', async () => {
    fake.handle('answer_quick_question', ({ request }) => {
      if (request.questionType === 'has_timeseries') throw 'boom';
      return `ANSWER ${request.questionType}`;
    });
    const facts = await gatherModelFacts('Can you evaluate my model and tell me why it might not be solving?', networks, [key]);
    expect(facts).toBe(
      '\n**Current Model Analysis:**\nSUMMARY\n' +
        '\n**Detailed Component Analysis:**\nANSWER component_counts\n' +
        '\n**Model Validation:**\nANSWER validation_issues\n' +
        '\n**Optimization Assessment:**\nANSWER optimization_readiness\n',
    );
  });

  it('gathers nothing for a question off the model, or without a network; notes a failed read', async () => {
    expect(await gatherModelFacts('Why is the sky blue?', networks, [key])).toBe('');
    expect(await gatherModelFacts('How many buses?', networks, [])).toBe('');
    fake.handle('get_model_summary', () => {
      throw 'no file';
    });
    expect(await gatherModelFacts('check my model', networks, [key])).toBe('\n*Note: Could not load model data for analysis.*\n');
  });

  it('sends the system message and at most the last six chat messages', () => {
    const chat: AssistantMessage[] = Array.from({ length: 7 }, (_, i) => ({
      id: String(i),
      content: `m${i}`,
      isUser: i % 2 === 0,
      timestamp: i,
    }));
    const list = messageList('SYSTEM', chat);
    expect(list).toHaveLength(7);
    expect(list[0]).toEqual({ role: 'system', content: 'SYSTEM' });
    expect(list.slice(1).map((m) => m.content)).toEqual(['m1', 'm2', 'm3', 'm4', 'm5', 'm6']);
    expect(list[1].role).toBe('assistant');
  });

  it('says when no network is loaded, and carries live data when there is', () => {
    expect(systemMessage('', '')).toContain('**Current User Context:**\nNo networks currently loaded');
    expect(systemMessage('', '')).not.toContain('**Live Model Data:**');
    expect(systemMessage('Network: Grid', '\nFACTS')).toContain('Active Networks:\nNetwork: Grid');
    expect(systemMessage('Network: Grid', '\nFACTS')).toContain('**Live Model Data:**\nFACTS');
  });
});
