// A member's lines on their way to the room, one at a time: each line goes
// once the room has answered the line before it (with that line's event,
// or a refusal).
//
// Why not all at once: a line may start a run, or the run may take a new
// seed at it, and either takes the member's next seed and commits a new
// one; the room's events say so before the line's own event.  Were a
// pasted script sent whole, a later line could take a seed whose
// commitment the page has not seen yet, with a client seed chosen before
// that commitment.  One at a time, the page has seen every commitment the
// lines before made, and `beforeLine()` (room_fair.js) answers it first.
//
// Tested by front/web/test/room.test.mjs.

// A room that has not answered a line in this long is waited for no more.
const kAnswerWaitMs = 10000;

export class LineOutbox {
  // `send(message)` sends on the room's socket, false if it cannot;
  // `beforeLine()` is called right before each line goes.
  constructor({send, beforeLine}) {
    this.send = send;
    this.beforeLine = beforeLine;
    this.queue = [];
    this.waiting = false;
    this.timer = 0;
  }

  // A line's message, sent when the lines before it are answered.
  add(message) {
    this.queue.push(message);
    this.next();
  }

  // The room has answered the line sent last.  (An event of the member's
  // from another page of theirs counts too: the next line then goes a
  // little early, as it would have without waiting.)
  answered() {
    if (!this.waiting) return;
    this.waiting = false;
    clearTimeout(this.timer);
    this.next();
  }

  // The connection dropped, or the room will take no more lines: the line
  // sent may or may not have run, and the rest are not sent.  Returns how
  // many were not.
  drop() {
    clearTimeout(this.timer);
    this.waiting = false;
    const unsent = this.queue.length;
    this.queue = [];
    return unsent;
  }

  next() {
    if (this.waiting || this.queue.length === 0) return;
    this.beforeLine();
    if (!this.send(this.queue[0])) return;  // the connection's end drops the rest
    this.queue.shift();
    this.waiting = true;
    this.timer = setTimeout(() => this.answered(), kAnswerWaitMs);
  }
}
