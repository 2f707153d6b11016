// The lines typed before, walked with ↑ and ↓ in the input line as on a
// console: the newest kLines sent, without empty lines and without a line
// that repeats the one before it.  What was being written when the walk
// began (the draft) comes back past the newest line.
//
// Tested by front/web/test/web.test.mjs (the walk) and
// front/web/test/input_history.test.mjs.

const kLines = 1000;

export class InputHistory {
  constructor(limit = kLines) {
    this.limit = limit;
    this.lines = [];
    this.at = 0;  // lines.length: the line being written
    this.draft = '';
  }

  // Lines sent, in order; the walk starts again from the line being written.
  remember(sent) {
    for (const text of sent.slice(-this.limit)) {
      if (text !== '' && text !== this.lines[this.lines.length - 1]) this.lines.push(text);
    }
    if (this.lines.length > this.limit) this.lines.splice(0, this.lines.length - this.limit);
    this.at = this.lines.length;
    this.draft = '';
  }

  // ↑: the line before, or null at the oldest.  `current` is what the input
  // holds, kept as the draft when the walk leaves it.
  back(current) {
    if (this.at === 0) return null;
    if (this.at === this.lines.length) this.draft = current;
    return this.lines[--this.at];
  }

  // ↓: the line after, the draft past the newest, or null when the draft is
  // being written already.
  forward() {
    if (this.at === this.lines.length) return null;
    ++this.at;
    return this.at === this.lines.length ? this.draft : this.lines[this.at];
  }
}
