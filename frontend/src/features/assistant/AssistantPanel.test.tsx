import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { installBridge, installFakeBridge } from '@/bridge/fake';
import { AssistantPanel } from './AssistantPanel';

afterEach(() => {
  cleanup();
  installBridge(null);
});

describe('AssistantPanel', () => {
  it('shows the reply as Markdown', async () => {
    const fake = installFakeBridge();
    fake.handle('call_claude_api', () => 'From your database: The network has **6 components** of 4 types:\n\n| Type | Count |\n|---|---:|\n| Buses | 3 |');
    render(<AssistantPanel apiKey="k" />);
    fireEvent.click(screen.getByRole('button', { name: /Get model component summary/ }));
    fireEvent.keyDown(screen.getByLabelText('Question'), { key: 'Enter' });
    expect((await screen.findByTestId('assistant-answer')).textContent).toContain('Buses3');
  });
});
