// The odds panel: the chart of the line being typed, as nuruka-odds --svg
// draws it, for a rating roll or a dice expression; for any other line it
// stays quiet (a hint), and for a roll too large for an exact table it says
// so.  The odds worker (odds_worker.js) draws it, so the chart never waits
// for a roll in nuruka's worker.
//
// A target field beside the title takes a total: the chart marks it, and
// the panel shows the chances of it or more and of exactly it.  The field
// is made here (the page's markup is shared by every part of the page).
//
// The line is asked for once typing pauses for kWaitMs, and only one at a
// time: while the worker draws, later lines wait, and only the newest is
// asked for next; an answer for a line (or target) no longer typed is not
// shown.  The worker gets the line as typed, which the module folds
// (full-width forms made ASCII) as every front end does, with the CP932
// bytes that nuruka would read for it (cp932.js), and the target as typed.
//
// The chart is an SVG document shown as an image from a data: URL (the
// page's policy allows images from data: only, and an image runs no
// script); nothing goes into the page as HTML.
//
// On a wide screen the panel stands beside the transcript, above the files
// panel; on a narrow one it stands above the input line, and only while
// the player has asked for it with the toggle (nothing is drawn meanwhile).
//
// Tested by front/web/test/web.test.mjs and
// front/web/test/odds_target.test.mjs.
import {encodeTyped} from './cp932.js';

const kWaitMs = 120;
const kNarrow = '(max-width: 899px)';  // style.css's narrow layout

export class OddsPanel {
  // `line` is the input whose text is charted; `wide` the element whose
  // first child the panel is on a wide screen, and `narrowBefore` the one
  // it stands before on a narrow one.
  constructor({panel, image, message, toggle, line, worker, wide, narrowBefore}) {
    this.panel = panel;
    this.image = image;
    this.message = message;
    this.hint = message.textContent;
    this.toggle = toggle;
    this.line = line;
    this.worker = worker;
    this.wide = wide;
    this.narrowBefore = narrowBefore;
    this.narrow = window.matchMedia(kNarrow);
    this.asked = false;    // whether the player has opened it (narrow)
    this.shown = '';       // the request (Request) whose answer is shown
    this.drawing = null;   // the request the worker is drawing, or null
    this.failed = false;
    this.timer = 0;

    this.makeTarget();
    line.addEventListener('input', () => this.changed());
    this.target.addEventListener('input', () => this.changed());
    this.narrow.addEventListener('change', () => this.place());
    // The toggle leaves the focus in the input line (no keyboard closing on
    // a phone); from the keyboard it is an ordinary button.
    toggle.addEventListener('mousedown', (event) => event.preventDefault());
    toggle.addEventListener('click', () => {
      this.asked = !this.asked;
      this.place();
    });
    worker.addEventListener('message', (event) => this.answered(event.data));
    worker.addEventListener('error', (event) => {
      this.answered({type: 'odds-failed', text: event.message || 'worker error'});
    });
    this.place();
  }

  // The target field and the line of its chances, after the title.
  makeTarget() {
    const row = document.createElement('div');
    row.id = 'odds-target-row';
    const label = document.createElement('label');
    label.htmlFor = 'odds-target';
    label.textContent = '目標';
    this.target = document.createElement('input');
    this.target.id = 'odds-target';
    this.target.type = 'text';  // full-width digits too, read as the line is
    this.target.inputMode = 'numeric';
    this.target.autocomplete = 'off';
    this.target.spellcheck = false;
    this.target.placeholder = '15';
    this.target.size = 6;
    this.chances = document.createElement('output');
    this.chances.id = 'odds-chances';
    this.chances.htmlFor = 'odds-target';
    this.chances.setAttribute('aria-live', 'polite');
    row.append(label, this.target, this.chances);
    const title = this.panel.querySelector('h2');
    (title || this.panel.firstChild).after(row);
  }

  // Has the odds worker make the odds ready before they are asked for.
  start() {
    this.worker.postMessage({type: 'start'});
  }

  // The input line's text has changed (typed, or set by the page).
  changed() {
    clearTimeout(this.timer);
    this.timer = setTimeout(() => this.ask(), kWaitMs);
  }

  get visible() {
    return !this.panel.hidden;
  }

  // Puts the panel where the layout wants it, shown or hidden.
  place() {
    const narrow = this.narrow.matches;
    if (narrow && this.panel.nextElementSibling !== this.narrowBefore) {
      this.narrowBefore.before(this.panel);
    } else if (!narrow && this.panel.parentElement !== this.wide) {
      this.wide.prepend(this.panel);
    }
    this.panel.hidden = narrow && !this.asked;
    this.toggle.setAttribute('aria-expanded', String(this.visible));
    if (this.visible) this.ask();
  }

  // What is asked for now: the line and the target as typed, as one key.
  request() {
    return `${this.line.value}\n${this.target.value}`;
  }

  ask() {
    clearTimeout(this.timer);
    if (!this.visible || this.failed) return;
    const typed = encodeTyped(this.line.value);
    // A line that nuruka would not take, or an empty one (which repeats the
    // command before), has no odds of its own.
    if (typed.unencodable !== undefined || typed.text.trim() === '') {
      this.show('', '', '', '', '');
      return;
    }
    const request = this.request();
    if (request === this.shown || request === this.drawing) return;
    if (this.drawing !== null) return;  // asked again when it answers
    this.drawing = request;
    this.worker.postMessage(
      {type: 'chart', typed: this.line.value, bytes: typed.bytes, target: this.target.value},
      [typed.bytes.buffer]);
  }

  answered(m) {
    if (!m) return;
    if (m.type === 'odds-failed') {
      this.failed = true;
      this.drawing = null;
      this.show('', '', '', `確率を計算できませんでした: ${m.text}`, '');
    } else if (m.type === 'chart') {
      this.drawing = null;
      const request = `${m.typed}\n${m.target}`;
      if (request === this.request()) {
        this.show(request, m.line, m.target, m.text, m.chances);
      } else {
        this.ask();
      }
    }
  }

  // Shows the answer to `request` for `line` (as read) and `target` (as
  // typed): an SVG document, a message, or '' (the hint), and the chances
  // at the target.
  show(request, line, target, text, chances) {
    this.shown = request;
    this.chances.value = chances;
    const chart = text.startsWith('<');
    if (chart) {
      this.image.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(text);
      this.image.alt = `${line} の確率のグラフ`;
    } else {
      this.message.textContent = text || this.hint;
    }
    this.image.hidden = !chart;
    this.message.hidden = chart;
    this.panel.dataset.state = chart ? 'chart' : text ? 'message' : 'quiet';
    this.panel.dataset.line = line;
    this.panel.dataset.target = target;
  }
}
