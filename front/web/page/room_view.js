// What a room shows: its transcript, one entry per event with the member's
// name in a colour of their own, and the members panel with who is online.
// Text goes in as text nodes only, never as HTML.
//
// The seeds' events (doc/fair-dice.md) are small grey lines: they are there
// for whoever checks the dice later, and must not crowd out the rolls.  A
// hash or seed shows its first digits only, but is there whole to select
// and copy, and in its title.  A secret line's salt and seal are not shown
// at all: they are for the export, and mean nothing to a player.
//
// Colours: a member takes the next colour of kNameColours in the order the
// room's join events give (the same on every page, which all see the same
// events), so the first eight members never share one.  Every colour is
// over 7:1 on the console's #101010 (the test checks 4.5:1).
//
// Tested by front/web/test/room.test.mjs.

export const kNameColours = [
  '#ff9e8f', '#8fd3ff', '#a8e68f', '#e8a8ff',
  '#ffc07a', '#7fe3d2', '#c7b8ff', '#f5a3c7',
];

// Like a console window the room's transcript keeps only its latest part;
// the game master's transcript download holds it all.
const kMaxEntries = 2000;

function element(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// A long hex value, cut short on screen by the style sheet (.hex).
function hex(value) {
  const node = element('span', 'hex', value);
  node.title = value;
  return node;
}

// The members as the events tell of them: id -> {name, colour, removed}.
export class Roster {
  constructor() {
    this.members = new Map();
  }

  joined(id, name) {
    if (!this.members.has(id)) {
      const colour = kNameColours[this.members.size % kNameColours.length];
      this.members.set(id, {name, colour, removed: false});
    }
  }

  removed(id) {
    const m = this.members.get(id);
    if (m) m.removed = true;
  }

  nameOf(id, fallback) {
    const m = this.members.get(id);
    return m ? m.name : (fallback || '?');
  }

  colourOf(id) {
    const m = this.members.get(id);
    return m ? m.colour : kNameColours[0];
  }
}

export class RoomTranscript {
  // `element` holds the entries; `roster` is shared with the members panel;
  // `onReveal(seq)` is called by a secret line's reveal button, which only
  // the game master's page shows (setGameMaster).
  constructor(element, roster, onReveal) {
    this.element = element;
    this.roster = roster;
    this.onReveal = onReveal;
    this.gameMaster = false;
    this.bySeq = new Map();  // seq -> entry node, of secret lines
  }

  setGameMaster(value) {
    this.gameMaster = value;
  }

  // The name of `m`'s member as a coloured span.
  name(m) {
    const span = element('span', 'who', this.roster.nameOf(m.member, m.name));
    span.style.color = this.roster.colourOf(m.member);
    return span;
  }

  add(m) {
    if (m.kind === 'join') this.roster.joined(m.member, m.name);
    if (m.kind === 'remove') this.roster.removed(m.member);
    const entry = element('div', `entry ${m.kind}`);
    entry.dataset.seq = String(m.seq);
    entry.dataset.kind = m.kind;
    const quiet = (...parts) => {
      entry.classList.add('quiet');
      entry.append(...parts);
    };
    switch (m.kind) {
      case 'join':
        quiet(this.name(m), ' さんが参加しました');
        break;
      case 'run_start':
        quiet(this.name(m), ` さんの新しい実行${m.text ? `（プレイログ ${m.text}）` : ''}`);
        break;
      case 'remove':
        quiet(this.name(m), ' さんはゲームマスターに外されました');
        break;
      case 'close':
        quiet('ゲームマスターが部屋を閉じました。これからは読むだけです。');
        break;
      case 'seed_commit':
        entry.classList.add('seed');
        quiet(this.name(m), ' さんの次のシードを約束: サーバーシードのハッシュ ', hex(m.commitment));
        break;
      case 'seed_client':
        entry.classList.add('seed');
        quiet(this.name(m), ` さんのクライアントシード "${m.client_seed}"`);
        break;
      case 'seed_reveal':
        entry.classList.add('seed');
        quiet(this.name(m), ' さんのサーバーシードを公開: ', hex(m.server_seed));
        break;
      case 'reveal':
        // The revealed line under the sentence, as the line itself showed.
        entry.append(element('span', 'tag revealed-tag', '公開'), ' ゲームマスターが ',
          this.name(m), ' さんの秘密のロールを公開しました');
        entry.append(element('div', '', ''));
        entry.lastChild.append(this.name(m));
        this.line(entry.lastChild, m);
        this.markRevealed(m.ref);
        break;
      case 'line':
        // A secret line for whoever may not see it: its seal only, which
        // is for the verifier, not for the eye.
        if (m.secret && m.line === '' && m.output === '') {
          entry.classList.add('secret');
          quiet(element('span', 'tag secret-tag', '秘密'), ' ', this.name(m),
            ' さんが秘密のロールをしました');
          this.bySeq.set(m.seq, entry);
          break;
        }
        if (m.secret) {
          entry.classList.add('secret');
          entry.append(element('span', 'tag secret-tag', '秘密'), ' ');
          this.bySeq.set(m.seq, entry);
          if (this.gameMaster) {
            const reveal = element('button', 'reveal', '公開する');
            reveal.type = 'button';
            reveal.setAttribute('aria-label', `${this.roster.nameOf(m.member, m.name)} さんの秘密のロールを公開する`);
            reveal.addEventListener('click', () => this.onReveal(m.seq));
            entry.append(reveal, ' ');
          }
        }
        entry.append(this.name(m));
        this.line(entry, m);
        break;
      default:
        return;
    }
    this.element.append(entry);
    while (this.element.childElementCount > kMaxEntries) {
      this.element.firstElementChild.remove();
      this.element.classList.add('cut');
    }
  }

  // The typed line after the name, and nuruka's output below it.
  line(entry, m) {
    entry.append(element('span', 'said', `> ${m.line}`));
    const output = (m.output || '').replace(/\n$/, '');
    if (output !== '') entry.append(element('div', 'output', output));
    if (m.output_cut) {
      entry.append(element('div', 'note', '（ここまで。続きはプレイログにあります）'));
    }
  }

  markRevealed(seq) {
    const entry = this.bySeq.get(seq);
    if (!entry) return;
    entry.classList.add('revealed');
    const tag = element('span', 'tag revealed-tag', '公開済み');
    const button = entry.querySelector('button.reveal');
    if (button) {
      button.replaceWith(tag);
    } else {
      entry.querySelector('.secret-tag').nextSibling.after(tag, ' ');
    }
  }
}

// The members panel: the game master, then each member in the order they
// joined, a dot for who is connected now (from the server's presence
// message), and for the game master's page each member's controls.
export class MembersPanel {
  // `list` is the <ul>; `controls(id, name)` gives the nodes to put after
  // a member's name (the game master's buttons), or none.
  constructor(list, roster, controls) {
    this.list = list;
    this.roster = roster;
    this.controls = controls;
    this.online = new Set();
    this.gameMasterOnline = false;
    this.self = '';
  }

  presence(m) {
    this.online = new Set(m.members);
    this.gameMasterOnline = Boolean(m.game_master);
    this.render();
  }

  render() {
    const rows = [this.row('', 'ゲームマスター', '', this.gameMasterOnline, false)];
    for (const [id, m] of this.roster.members) {
      rows.push(this.row(id, m.name, m.colour, this.online.has(id) && !m.removed, m.removed));
    }
    this.list.replaceChildren(...rows);
  }

  row(id, name, colour, online, removed) {
    const li = element('li', removed ? 'removed' : '');
    li.dataset.member = id;
    const dot = element('span', online ? 'dot online' : 'dot', online ? '●' : '○');
    dot.setAttribute('aria-hidden', 'true');
    // The panel is light: the member's colour marks the name's edge, as
    // their name in the dark transcript shows it.
    const who = element('span', 'who', name);
    if (colour) who.style.borderLeftColor = colour;
    const state = element('span', 'state',
      removed ? '外されました' : online ? '接続中' : '未接続');
    li.append(dot, who);
    if (id !== '' && id === this.self) li.append(element('span', 'you', '（あなた）'));
    li.append(state);
    if (id !== '' && !removed) li.append(...this.controls(id, name));
    return li;
  }
}
