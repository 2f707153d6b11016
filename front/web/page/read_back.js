// The read-back: one short line under the input that says, while the
// player types, what nuruka will do with the line.  nuruka reads a line
// byte by byte, skips bytes it does not know and takes commands by their
// first letters, so a line can do something other than it looks
// (`2d6+3 damage` rolls 2d6 + 3d6, `exit` ends the run); the read-back
// says so before the line is sent.
//
// The words come from nuruka's worker (worker.js, nuruka_read_back), since
// they depend on the run: the line before, Locked.dat, the scrambled log.
// The worker gets what nuruka would read (cp932.js): the line with
// full-width forms made ASCII, as CP932 bytes; a line that CP932 cannot hold
// is never sent, and the page says so itself.  Its answer starts with a
// flag, `!` for a warning and `-` otherwise, which worker.js turns into
// `warn`.
//
// The line is asked for once typing pauses for kWaitMs, and asked again
// when the run's state changes (a command has run, a file has come).  Each
// request has a number; an answer whose number is not the newest is for a
// line no longer typed, and is dropped.
//
// The read-back is the page's own text: it never enters the transcript
// nor the files.  The input names it with aria-describedby; a screen
// reader also hears it from a polite live region, but only once typing has
// paused for kAnnounceMs and only when it has changed, so that it does not
// speak at every keystroke.
//
// Tested by front/web/test/read_back.test.mjs.
import {encodeTyped} from './cp932.js';

const kWaitMs = 80;
const kAnnounceMs = 1000;

export class ReadBack {
  // `element` holds `mark` (shown for a warning) and `text`; `live` is the
  // polite live region; `line` the input read back; `send` posts a request
  // to nuruka's worker.
  constructor({element, mark, text, live, line, send}) {
    this.element = element;
    this.mark = mark;
    this.text = text;
    this.live = live;
    this.line = line;
    this.send = send;
    this.id = 0;          // the newest request's number
    this.asked = '';      // the input's text when it was made
    this.timer = 0;
    this.announceTimer = 0;
    this.announced = '';
    line.addEventListener('input', () => this.changed());
  }

  // The input line's text, or what nuruka would do with it, has changed.
  changed() {
    ++this.id;
    clearTimeout(this.timer);
    clearTimeout(this.announceTimer);
    this.timer = setTimeout(() => this.ask(), kWaitMs);
  }

  ask() {
    this.asked = this.line.value;
    if (this.line.disabled) {  // no run: nothing will read the line
      this.show(false, '');
      return;
    }
    const typed = encodeTyped(this.asked);
    if (typed.unencodable !== undefined) {
      this.show(true, `「${typed.unencodable}」は CP932（Shift-JIS）にない文字なので、` +
        'この行は送れません');
      return;
    }
    this.send({type: 'read-back', id: this.id, bytes: typed.bytes}, [typed.bytes.buffer]);
  }

  // An answer from the worker: {id, warn, text}.
  answered(m) {
    if (m.id !== this.id) return;  // for a line no longer typed
    this.show(Boolean(m.warn), String(m.text));
  }

  // Shows the read-back of the text last asked for, which the element's
  // data-line holds.
  show(warn, text) {
    this.element.dataset.line = this.asked;
    this.element.dataset.state = text === '' ? 'empty' : warn ? 'warn' : 'quiet';
    this.mark.hidden = !warn;
    this.text.textContent = text;
    this.element.title = text;  // all of it, where the line is cut
    clearTimeout(this.announceTimer);
    // The line just sent (the input empty again) is the transcript's news.
    if (text === '' || this.line.value === '') return;
    const said = (warn ? '注意: ' : '') + text;
    this.announceTimer = setTimeout(() => {
      if (said === this.announced) return;
      this.announced = said;
      this.live.textContent = said;
    }, kAnnounceMs);
  }
}
