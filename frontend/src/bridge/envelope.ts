// The one form in which both transports carry an event: a JSON object
// {"event": name, "payload": value}.

export interface EventEnvelope {
  event: string;
  payload: unknown;
}

export function parseEventEnvelope(text: string): EventEnvelope | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const { event, payload } = value as Record<string, unknown>;
  if (typeof event !== 'string') return null;
  return { event, payload };
}

/** Rejections carry the error text itself, as the native command wrote it. */
export function errorText(value: unknown): string {
  return typeof value === 'string' ? value : JSON.stringify(value);
}
