// The assistant panel: a chat about energy-system modelling and the open
// model. Questions about the model carry facts read from its database; the
// answer comes from the language model and shows as Markdown.
import { Check, ChevronDown, Network, Paperclip, Send, Sparkles } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { command } from '@/bridge';
import {
  Button,
  DropdownMenu,
  DropdownMenuContent,
  DropdownMenuItem,
  DropdownMenuTrigger,
  IconButton,
  Textarea,
} from '@/components/ui';
import { cn } from '@/lib/utils';
import {
  debugAnswer,
  gatherModelFacts,
  messageList,
  networkContext,
  NO_KEY_ANSWER,
  systemMessage,
  type AssistantMessage,
  type NetworkData,
} from './assistantModel';
import { Markdown } from './Markdown';

export const INPUT_MIN_PX = 44;
export const INPUT_MAX_PX = 120;

const THINKING_CSS = `@keyframes thinking {
  0%, 60%, 100% { opacity: 0.4; transform: scale(1); }
  30% { opacity: 1; transform: scale(1.2); }
}`;

const QUESTIONS = [
  { label: '🔍 Comprehensive model evaluation', text: 'Can you evaluate my model and tell me why it might not be solving?' },
  { label: '📊 Get model component summary', text: 'How many components does my model have and what types?' },
  { label: '⏱️ Check for timeseries data', text: 'Does my model have timeseries data?' },
];

export interface AssistantPanelProps {
  networkData?: NetworkData;
  visibleNetworks?: string[];
  apiKey: string;
  provider?: string;
}

export function AssistantPanel({ networkData = {}, visibleNetworks = [], apiKey }: AssistantPanelProps) {
  const [messages, setMessages] = useState<AssistantMessage[]>([]);
  const [input, setInput] = useState('');
  const [waiting, setWaiting] = useState(false);
  const [context, setContext] = useState('All Networks');
  const area = useRef<HTMLTextAreaElement>(null);
  const end = useRef<HTMLDivElement>(null);
  const latest = useRef(messages);
  latest.current = messages;

  // The dots' animation lives in the document while the panel does.
  useEffect(() => {
    const style = document.createElement('style');
    style.dataset.assistant = 'thinking';
    style.textContent = THINKING_CSS;
    document.head.appendChild(style);
    return () => style.remove();
  }, []);

  useEffect(() => {
    end.current?.scrollIntoView?.({ block: 'end' });
  }, [messages, waiting]);

  const grow = () => {
    const el = area.current;
    if (!el) return;
    el.style.height = `${INPUT_MIN_PX}px`;
    el.style.height = `${Math.min(el.scrollHeight, INPUT_MAX_PX)}px`;
  };
  useEffect(grow, [input]);

  const answer = (content: string, at: number) =>
    setMessages((list) => [...list, { id: String(at + 1), content, isUser: false, timestamp: Date.now() }]);

  const send = async () => {
    const question = input.trim();
    if (!question || waiting) return;
    const now = Date.now();
    const mine: AssistantMessage = { id: String(now), content: question, isUser: true, timestamp: now };
    const chat = [...latest.current, mine];
    setMessages(chat);
    setInput('');
    if (area.current) area.current.style.height = `${INPUT_MIN_PX}px`;
    setWaiting(true);
    try {
      if (!apiKey) {
        answer(NO_KEY_ANSWER, now);
        return;
      }
      const facts = await gatherModelFacts(question, networkData, visibleNetworks);
      const system = systemMessage(networkContext(networkData, visibleNetworks), facts);
      const reply = await command('call_claude_api', { request: { api_key: apiKey, messages: messageList(system, chat) } });
      answer(reply, now);
    } catch (error) {
      answer(error instanceof Error ? `Error: ${error.message}` : 'Error: An unknown error occurred.', now);
    } finally {
      setWaiting(false);
    }
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey) {
      event.preventDefault();
      void send();
    }
  };

  return (
    <div data-testid="assistant-panel" className="flex h-full min-h-0 flex-col">
      <div className="min-h-0 flex-1 space-y-4 overflow-auto p-5">
        {messages.length === 0 ? (
          <div className="flex flex-col items-center gap-2 pt-6 text-center">
            <Sparkles className="size-8 opacity-50" />
            <p className="font-bold">Voltaryne Assistant</p>
            <p className="text-sm text-muted-foreground">Get help with using Voltaryne</p>
            <div className="mt-2 flex w-full flex-col gap-2">
              <Button
                variant="outline"
                size="sm"
                onClick={() => {
                  const now = Date.now();
                  answer(debugAnswer(networkData, visibleNetworks, context), now);
                }}
              >
                🐛 Debug Network State
              </Button>
              {QUESTIONS.map((q) => (
                <Button key={q.label} variant="outline" size="sm" onClick={() => setInput(q.text)}>
                  {q.label}
                </Button>
              ))}
            </div>
          </div>
        ) : (
          messages.map((m) =>
            m.isUser ? (
              <div key={m.id} className="flex justify-end">
                <div
                  data-testid="user-message"
                  className="max-w-[85%] whitespace-pre-wrap rounded-xl bg-primary px-3 py-2 text-sm text-primary-foreground"
                >
                  {m.content}
                </div>
              </div>
            ) : (
              <div key={m.id} data-testid="assistant-answer" className="rounded-xl border bg-muted/50 px-3 py-2">
                <Markdown text={m.content} />
              </div>
            ),
          )
        )}
        {waiting && (
          <div data-testid="assistant-thinking" className="flex gap-1 rounded-xl border bg-muted/50 px-3 py-3">
            {[0, 0.2, 0.4].map((delay) => (
              <span
                key={delay}
                className="size-1 rounded-full bg-foreground"
                style={{ animation: `thinking 1.4s ease-in-out ${delay}s infinite` }}
              />
            ))}
          </div>
        )}
        <div ref={end} />
      </div>
      <div className="shrink-0 border-t p-3">
        <Textarea
          ref={area}
          rows={1}
          aria-label="Question"
          placeholder="Type your question..."
          disabled={waiting}
          value={input}
          onChange={(e) => setInput(e.target.value)}
          onKeyDown={onKeyDown}
          className="resize-none"
          style={{ minHeight: INPUT_MIN_PX, maxHeight: INPUT_MAX_PX }}
        />
        <div className="mt-2 flex items-center gap-1">
          <IconButton label="Attach file">
            <Paperclip />
          </IconButton>
          <DropdownMenu>
            <DropdownMenuTrigger asChild>
              <button
                type="button"
                title="Select network context"
                className="inline-flex h-7 max-w-[60%] items-center gap-1 truncate rounded-md px-2 text-xs text-muted-foreground hover:bg-accent"
              >
                <Network className="size-3.5" />
                <span className="truncate">{context}</span>
                <ChevronDown className="size-3" />
              </button>
            </DropdownMenuTrigger>
            <DropdownMenuContent>
              {['All Networks', ...Object.entries(networkData).map(([key, d]) => d.network_name || `Network ${key}`)].map((name) => (
                <DropdownMenuItem key={name} onSelect={() => setContext(name)}>
                  <Check className={cn('mr-1 size-3', name !== context && 'invisible')} />
                  {name}
                </DropdownMenuItem>
              ))}
            </DropdownMenuContent>
          </DropdownMenu>
          <span className="flex-1" />
          <IconButton label="Send message" disabled={!input.trim() || waiting} onClick={() => void send()}>
            <Send />
          </IconButton>
        </div>
        <p className="mt-1 text-[11px] text-muted-foreground">Press Enter to send, Shift+Enter for new line</p>
      </div>
    </div>
  );
}
