// An incremental reader of a text/event-stream body: feed it the decoded
// chunks as they arrive, take the data of every complete event.

export class EventStreamParser {
  private buffer = '';
  private data: string[] = [];

  /** Returns the data of each event that the chunk completed. */
  push(chunk: string): string[] {
    this.buffer += chunk;
    const events: string[] = [];
    for (;;) {
      const match = /\r\n|\r|\n/.exec(this.buffer);
      if (!match) break;
      // A lone "\r" at the end may be the first half of "\r\n": wait for more.
      if (match[0] === '\r' && match.index === this.buffer.length - 1) break;
      const line = this.buffer.slice(0, match.index);
      this.buffer = this.buffer.slice(match.index + match[0].length);
      if (line === '') {
        if (this.data.length > 0) events.push(this.data.join('\n'));
        this.data = [];
      } else if (line.startsWith('data:')) {
        const value = line.slice(5);
        this.data.push(value.startsWith(' ') ? value.slice(1) : value);
      }
      // Comments (":"), "event:", "id:" and "retry:" lines carry nothing we use.
    }
    return events;
  }
}
