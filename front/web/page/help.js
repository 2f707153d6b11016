// The help panel: nuruka's command reference, one row a command (an
// example and what it does), and below it the ways nuruka reads a line
// that surprise players.  The text is nuruka's own (nuruka_help, asked of
// nuruka's worker once): one command a line, "example<TAB>what it does",
// then an empty line, then the surprises, one a line.  It goes into the
// page as text only.
//
// It opens with its button, with F1 anywhere, and with ? typed into an
// empty input line; it closes with F1 again, Escape and its own button, and
// the focus goes back to the input line.  It is a panel beside the console
// (side_panel.js), not a modal one: the player can go on typing with it
// open.
//
// Tested by front/web/test/read_back.test.mjs.

import {SidePanel} from './side_panel.js';

export class HelpPanel {
  // `panel` is a dialog element holding `body` (focused when it opens),
  // `table`'s body for the commands and `surprises` (a list); `toggle` opens
  // and closes it, `close` closes it; `line` is the input line; `place` the
  // panels it shares its place with (side_panel.js); `send` asks nuruka's
  // worker.
  constructor({panel, body, table, surprises, toggle, close, line, place, send}) {
    this.panel = panel;
    this.table = table;
    this.surprises = surprises;
    this.send = send;
    this.asked = false;
    this.side = new SidePanel({panel, body, toggle, close, line, place,
      opening: () => this.load()});

    document.addEventListener('keydown', (event) => {
      if (event.key === 'F1') {
        event.preventDefault();  // the browser's own help
        this.side.flip();
      }
    });
    line.addEventListener('keydown', (event) => {
      if (event.key === '?' && line.value === '' && !event.isComposing &&
          !event.ctrlKey && !event.altKey && !event.metaKey) {
        event.preventDefault();
        this.side.open();
      }
    });
  }

  // Asks nuruka for the reference, once: the panel then opens at once.
  load() {
    if (this.asked) return;
    this.asked = true;
    this.send({type: 'help'});
  }

  // nuruka's answer: the reference as text.
  answered(text) {
    const cut = text.indexOf('\n\n');
    const commands = cut === -1 ? text : text.slice(0, cut);
    const surprises = cut === -1 ? '' : text.slice(cut + 2);
    const lines = (s) => s.split('\n').filter((l) => l.trim() !== '');
    this.table.replaceChildren(...lines(commands).map((l) => {
      const tab = l.indexOf('\t');
      const row = document.createElement('tr');
      const example = document.createElement('td');
      const text = tab === -1 ? l : l.slice(0, tab);
      // An empty line's example is the key that sends one.
      const code = document.createElement(text === '' ? 'kbd' : 'code');
      code.textContent = text === '' ? 'Enter' : text;
      example.append(code);
      const what = document.createElement('td');
      what.textContent = tab === -1 ? '' : l.slice(tab + 1);
      row.append(example, what);
      return row;
    }));
    this.surprises.replaceChildren(...lines(surprises).map((l) => {
      const item = document.createElement('li');
      item.textContent = l;
      return item;
    }));
    this.panel.dataset.state = 'loaded';
  }
}
