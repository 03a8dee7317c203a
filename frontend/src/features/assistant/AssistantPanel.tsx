import { Placeholder } from '@/components/Placeholder';

export function AssistantPanel() {
  return (
    <Placeholder title="Chat" testId="assistant-placeholder">
      An assistant that answers questions on energy-system modelling and on the open model, with facts about the current
      network.
    </Placeholder>
  );
}
