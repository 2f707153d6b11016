// The transcript: what nuruka showed, decoded from CP932 with the browser's
// own decoder, and the lines the player typed, in a scrolling monospaced
// block, as a console window shows them.
//
// Like a console window it keeps only the most recent part: at most
// kMaxLines lines and kMaxChars characters (g1000000 shows a million
// lines; its play log keeps them all).  Text goes in as text nodes only,
// never as HTML.
//
// The page must stay responsive while a long roll streams in, so text is
// decoded as it arrives but reaches the document once per animation frame
// (only the part that the limits keep), and it lies in blocks of at most
// kBlockLines lines, which the browser lays out only when they are in view
// (style.css) and which go whole once they are old.  A line longer than
// kRowChars characters (1000000d6 makes one of two million) goes on in the
// next block, so no block is ever a paragraph too long to lay out in a
// frame; it shows as a line break every kRowChars characters.  The page
// never scrolls by itself: the transcript's box keeps its end in view
// (style.css), so no script waits for a layout.
//
// Tested by front/web/test/web.test.mjs.

const kMaxLines = 5000;
const kMaxChars = 250000;
const kBlockLines = 100;
const kRowChars = 8192;
// While more than kBurstBytes wait, the transcript is brought up to date at
// most every kBurstMs: no one reads a stream that fast, and each update
// then skips more of what the limits drop.
const kBurstBytes = 64 * 1024;
const kBurstMs = 100;

// Newlines in a string, or newline bytes in a Uint8Array.
function countLines(data) {
  const newline = typeof data === 'string' ? '\n' : 0x0a;
  let n = 0;
  for (let i = data.indexOf(newline); i !== -1; i = data.indexOf(newline, i + 1)) ++n;
  return n;
}

// Where the end of `data` (a string or bytes) that holds `lines` newlines
// begins: just after the newline before them, or 0.
function startOfLastLines(data, lines) {
  const newline = typeof data === 'string' ? '\n' : 0x0a;
  let at = data.length;
  for (let i = 0; i <= lines; ++i) {
    if (at === 0) return 0;
    const found = data.lastIndexOf(newline, at - 1);
    if (found === -1) return 0;
    at = found;
  }
  return at + 1;
}

// The length of the start of `text` that holds `lines` newlines (all of it
// if it holds fewer).
function lengthOfLines(text, lines) {
  let at = 0;
  for (let i = 0; i < lines; ++i) {
    const next = text.indexOf('\n', at);
    if (next === -1) return text.length;
    at = next + 1;
  }
  return at;
}

// How much of the start of `text` must go to take off `overLines` lines
// and `overChars` characters (whichever takes more; none if both are 0 or
// less), at most all of it.
function cutLength(text, overLines, overChars) {
  return Math.min(text.length,
    Math.max(lengthOfLines(text, Math.max(0, overLines)), overChars));
}

export class Transcript {
  constructor(element) {
    this.element = element;
    // Oldest first: {node, lines, chars, run, spans: [{node, kind}]}, where
    // run is the length of its last line so far (0 after a newline).
    this.blocks = [];
    this.lines = 0;
    this.chars = 0;
    // Not yet in the document: {kind, text} or {kind, bytes}, and their size.
    this.pending = [];
    this.pendingSize = 0;
    this.scheduled = false;
    this.lastFlush = 0;
    this.decoder = new TextDecoder('shift_jis');
  }

  // Bytes that nuruka showed, and among them the lines the player typed,
  // shown as a console echoes them: [offset, text] for a line typed before
  // bytes[offset] (the worker's 'out' message, worker.js).
  write(bytes, typed) {
    let at = 0;
    for (const [offset, text] of typed) {
      if (offset > at) this.queue({kind: 'shown', bytes: bytes.subarray(at, offset)});
      this.queue({kind: 'typed', text: text + '\n'});
      at = offset;
    }
    if (bytes.length > at) this.queue({kind: 'shown', bytes: bytes.subarray(at)});
  }

  // A line of the page's own, not nuruka's (a new run begins), after which
  // nuruka's bytes start a new decode.
  newRun(text) {
    this.queue({kind: 'note', text: text + '\n', restart: true});
  }

  // Whether anything has been shown or is about to be.
  get empty() {
    return this.blocks.length === 0 && this.pending.length === 0;
  }

  queue(part) {
    this.pending.push(part);
    this.pendingSize += (part.bytes || part.text).length;
    this.schedule();
  }

  schedule() {
    if (this.scheduled) return;
    this.scheduled = true;
    requestAnimationFrame((now) => {
      this.scheduled = false;
      if (this.pendingSize > kBurstBytes && now - this.lastFlush < kBurstMs) {
        this.schedule();
      } else {
        this.lastFlush = now;
        this.flush();
      }
    });
  }

  flush() {
    let pending = this.pending;
    this.pending = [];
    this.pendingSize = 0;
    const start = this.keptStart(pending);
    if (start !== null) {
      // What arrived since the last frame alone passes the limits: only
      // its end goes in, and neither what came before nor the rest of
      // what arrived is ever decoded.
      const first = pending[start.index];
      const data = first.bytes || first.text;
      pending = [{...first, [first.bytes ? 'bytes' : 'text']: data.slice(start.offset)},
        ...pending.slice(start.index + 1)];
      this.clear();
      this.decoder = new TextDecoder('shift_jis');
    }
    for (const p of pending) {
      if (p.restart) this.decoder = new TextDecoder('shift_jis');
      const text = p.bytes ? this.decoder.decode(p.bytes, {stream: true}) : p.text;
      if (text !== '') this.add(p.kind, text);
    }
    this.trim();
  }

  // Null if all of `pending` is within the limits; else where its end that
  // is begins: {index, offset} in pending[index].  Bytes are counted for
  // characters (a character is one or two bytes, so there are no more
  // characters than bytes), and the end begins after a newline where one
  // is near; a newline byte is always a whole character in CP932, as no
  // second byte is ever 0x0A.
  keptStart(pending) {
    let lines = 0;
    let size = 0;
    for (let i = pending.length - 1; i >= 0; --i) {
      const data = pending[i].bytes || pending[i].text;
      const n = countLines(data);
      if (lines + n <= kMaxLines && size + data.length <= kMaxChars) {
        lines += n;
        size += data.length;
        continue;
      }
      const bySize = data.length - (kMaxChars - size);
      let offset = Math.max(startOfLastLines(data, kMaxLines - lines), bySize, 0);
      const newline = pending[i].bytes ? 0x0a : '\n';
      if (offset > 0 && data[offset - 1] !== newline) {
        const next = data.indexOf(newline, offset);
        if (next !== -1) offset = next + 1;
      }
      return {index: i, offset};
    }
    return null;
  }

  clear() {
    for (const block of this.blocks) block.node.remove();
    this.blocks = [];
    this.lines = 0;
    this.chars = 0;
    this.markCut();
  }

  // The block that text goes on in: a new one once the last holds
  // kBlockLines whole lines or a row of kRowChars characters.
  openBlock() {
    const last = this.blocks[this.blocks.length - 1];
    if (last && last.run < kRowChars &&
        (last.lines < kBlockLines || last.run > 0)) {
      return last;
    }
    const node = document.createElement('div');
    this.element.appendChild(node);
    const block = {node, lines: 0, chars: 0, run: 0, spans: []};
    this.blocks.push(block);
    return block;
  }

  add(kind, text) {
    let at = 0;
    while (at < text.length) {
      const block = this.openBlock();
      // Whole lines while the block takes them, then what fits of the next.
      let end = at;
      let run = block.run;
      let lines = 0;
      // A row that has begun is finished in its block (or at kRowChars).
      while (end < text.length && (block.lines + lines < kBlockLines || run > 0)) {
        const newline = text.indexOf('\n', end);
        const rowEnd = newline === -1 ? text.length : newline;
        if (run + rowEnd - end > kRowChars) {
          end += kRowChars - run;
          run = kRowChars;
          break;
        }
        run += rowEnd - end;
        end = rowEnd;
        if (newline === -1) break;
        end = newline + 1;
        run = 0;
        ++lines;
      }
      this.append(block, kind, text.slice(at, end));
      block.lines += lines;
      block.run = run;
      this.lines += lines;
      at = end;
    }
  }

  append(block, kind, text) {
    const last = block.spans[block.spans.length - 1];
    if (last && last.kind === kind) {
      last.node.firstChild.appendData(text);
    } else {
      const node = document.createElement('span');
      node.className = kind;
      node.appendChild(document.createTextNode(text));
      block.node.appendChild(node);
      block.spans.push({node, kind});
    }
    block.chars += text.length;
    this.chars += text.length;
  }

  // Drops the oldest text past the limits: whole blocks where it can, else
  // the start of the oldest block.
  trim() {
    while (this.lines > kMaxLines || this.chars > kMaxChars) {
      const first = this.blocks[0];
      const overLines = this.lines - kMaxLines;
      const overChars = this.chars - kMaxChars;
      if (this.blocks.length > 1 &&
          (first.lines <= overLines || first.chars <= overChars)) {
        first.node.remove();
        this.blocks.shift();
        this.lines -= first.lines;
        this.chars -= first.chars;
      } else {
        const span = first.spans[0];
        const data = span.node.firstChild;
        const cut = cutLength(data.data, overLines, overChars);
        const removed = countLines(data.data.slice(0, cut));
        if (cut >= data.data.length) {
          span.node.remove();
          first.spans.shift();
        } else {
          data.deleteData(0, cut);
        }
        first.lines -= removed;
        first.chars -= cut;
        this.lines -= removed;
        this.chars -= cut;
        if (first.spans.length === 0) {
          first.node.remove();
          this.blocks.shift();
        }
      }
      this.markCut();
    }
  }

  markCut() {
    this.element.classList.add('cut');
  }
}
