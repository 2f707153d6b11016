// Opening and closing a panel that stands beside the console, as the help
// and the verify panel do: a dialog element shown without being modal, so
// that the player can go on typing with it open.
//
// Its toggle button opens and closes it (aria-expanded says which), its own
// close button and Escape close it.  Opening gives the focus to its body;
// closing gives it back to the input line, or to the toggle while the line
// is disabled.  Panels that take the same place on the screen share a
// `place` (a Set): one opening closes the others first.
//
// Tested by front/web/test/read_back.test.mjs and
// front/web/test/verify.test.mjs.

export class SidePanel {
  // `panel` is the dialog, `body` what takes the focus in it; `toggle` and
  // `close` its buttons; `line` the input line; `opening()`, if given, is
  // called each time before it opens.
  constructor({panel, body, toggle, close, line, place, opening = () => {}}) {
    Object.assign(this, {panel, body, toggle, line, place, opening});
    if (place) place.add(this);
    toggle.addEventListener('click', () => this.flip());
    close.addEventListener('click', () => this.close());
    document.addEventListener('keydown', (event) => {
      if (event.key === 'Escape' && this.isOpen) {
        event.preventDefault();
        this.close();
      }
    });
  }

  get isOpen() {
    return this.panel.open;
  }

  open() {
    for (const other of this.place || []) {
      if (other !== this) other.close();
    }
    this.opening();
    if (!this.panel.open) this.panel.show();
    this.toggle.setAttribute('aria-expanded', 'true');
    this.body.focus();
  }

  close() {
    if (!this.panel.open) return;
    this.panel.close();
    this.toggle.setAttribute('aria-expanded', 'false');
    (this.line.disabled ? this.toggle : this.line).focus();
  }

  flip() {
    if (this.isOpen) this.close(); else this.open();
  }
}
