// Fair dice in a room (doc/fair-dice.md), as the members panel shows them:
// the server's public key, which signs the room's export; for a member,
// their client seed, the commitment to the server seed their run rolls
// with now and to their next one, and a button that asks for a new seed;
// for the game master, the export for nuruka-verify.  The page checks
// nothing itself: it shows what the server committed to, so that a member
// can hold the server to it later.
//
// The server commits each member's next server seed ahead (a seed_commit
// of run 0), before the member's client seed for it is chosen: a run, or
// a run's new seed, takes the next seed, and a new one is committed in its
// place.  So that the client seed is chosen after the commitment, the page
// answers each new commitment of its member with a fresh random client
// seed ({"type":"client_seed"}) as soon as it sees it, unless the member
// typed their own; and before each of the member's lines it answers first
// a commitment it has not answered yet (room_outbox.js sends the lines).
// The server takes one client's messages in order, so the answer is there
// before the line that may take the seed.  It keeps beside the token
// (room_link.js) whether the seed is the member's own and which commitment
// it answered last, so a reload does not answer again.
//
// Tested by front/web/test/room.test.mjs.
import {serverKey} from './room_api.js';
import {storedRoom, storeRoom} from './room_link.js';

const kClientSeedMaxBytes = 64;
const kRandomSeedBytes = 16;
// A new seed that the server turns down says so with one of these; the
// seed shown goes back to the one before.
const kSeedRefusals = new Set(['bad_client_seed', 'rate_limited', 'room_closed',
  'store_failed', 'run_busy']);
const kPendingMs = 10000;

// A fresh client seed: 16 bytes from the browser's secure random source,
// as 32 hex digits.
export function randomClientSeed() {
  const bytes = crypto.getRandomValues(new Uint8Array(kRandomSeedBytes));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

// Why the server would refuse `seed` as a client seed, in a player's
// words, or '' when it would take it: 1 to 64 bytes of UTF-8, no control
// characters (C0, DEL, C1).
export function clientSeedProblem(seed) {
  if (!seed.isWellFormed()) return 'クライアントシードに使えない文字があります。';
  const bytes = new TextEncoder().encode(seed).length;
  if (bytes === 0 || bytes > kClientSeedMaxBytes) {
    return 'クライアントシードは 1 〜 64 バイトにしてください。';
  }
  if (/[\u0000-\u001f\u007f-\u009f]/.test(seed)) {
    return 'クライアントシードに制御文字は使えません。';
  }
  return '';
}

// The seed a member typed, or a random one when they typed none:
// {seed, typed} or {problem}.
export function chosenClientSeed(typed) {
  const seed = typed.trim();
  if (seed === '') return {seed: randomClientSeed(), typed: false};
  const problem = clientSeedProblem(seed);
  return problem ? {problem} : {seed, typed: true};
}

export class FairPanel {
  // `root` is the panel's section (index.html, #fair); `room` the room's
  // id.  `hooks`: send(message) -> whether it went (saying so when it did
  // not), post(message) -> the same, quietly, for the page's own answers,
  // notice(text, code), status(text), saveExport() for the game master's
  // button.
  constructor(root, room, hooks) {
    this.root = root;
    this.room = room;
    this.hooks = hooks;
    this.self = '';
    this.gameMaster = false;
    this.stop = false;
    this.next = null;     // the latest seed_commit of this member's
    this.current = null;  // {commitment, revealed}: the seed rolling now
    this.pending = null;  // {seed, timer}: a client seed not yet confirmed
    // Whether the room's events have come past the commitment answered
    // last (see answer()).
    this.caughtUp = false;
    this.part = (name) => root.querySelector(`[data-fair="${name}"]`);
    this.part('new-seed').addEventListener('submit', (event) => {
      event.preventDefault();
      this.newSeed();
    });
    this.part('export').addEventListener('click', () => this.hooks.saveExport());
    this.part('copy-key').addEventListener('click', () => this.copyKey());
  }

  // The server's welcome: who this page is.
  welcome(member, gameMaster) {
    this.self = member || '';
    this.gameMaster = gameMaster;
    this.root.hidden = false;
    this.part('member').hidden = gameMaster || this.self === '';
    this.part('game-master').hidden = !gameMaster;
    if (!this.keyAsked) {
      this.keyAsked = true;
      this.loadKey();
    }
    this.render();
  }

  async loadKey() {
    const key = this.part('key');
    try {
      const {ok, body} = await serverKey();
      const hex = ok && body && typeof body.server_key === 'string' ? body.server_key : '';
      key.textContent = hex || 'なし（この部屋の記録は署名されません）';
      key.title = hex;
      key.classList.toggle('hex', hex !== '');
      this.part('copy-key').hidden = hex === '';
    } catch (e) {
      key.textContent = '取得できませんでした';
    }
  }

  async copyKey() {
    const key = this.part('key');
    getSelection().selectAllChildren(key);
    try {
      await navigator.clipboard.writeText(key.title);
      this.hooks.status('サーバーの公開鍵をコピーしました');
    } catch (e) {
      this.hooks.status('サーバーの公開鍵を選びました。コピーしてください');
    }
  }

  // Every event of the room, in order.
  event(m) {
    if (m.member !== this.self || this.self === '') return;
    if (m.kind === 'seed_commit') {
      // A commitment other than the next one: the next seed was taken (a
      // run began, or took a new seed) and this is the one after it.
      if (this.next && m.commitment !== this.next.commitment) {
        this.current = {commitment: this.next.commitment, revealed: false};
      }
      this.next = m;
      if (this.pending && this.pending.seed === m.client_seed) this.settle();
      if (!m.run) this.answer();
    } else if (m.kind === 'seed_reveal') {
      if (this.current) this.current.revealed = true;
    } else {
      return;
    }
    this.render();
  }

  // Answers the member's latest commitment with a fresh client seed, once:
  // when it comes, and again before a line if that answer could not go.
  // A page that loads reads the room from its first event, the member's
  // old commitments with it: those that come before the one answered last
  // are answered already, or taken, and answering them would only give a
  // new client seed for a commitment already answered.
  answer() {
    if (this.stop || this.gameMaster || !this.next) return;
    const kept = storedRoom(this.room) || {};
    if (kept.ownSeed) return;
    if (kept.answered === this.next.commitment) {
      this.caughtUp = true;
      return;
    }
    if (kept.answered && !this.caughtUp) return;
    const seed = randomClientSeed();
    if (!this.hooks.post({type: 'client_seed', client_seed: seed})) return;
    this.caughtUp = true;
    storeRoom(this.room, {answered: this.next.commitment});
    this.expect(seed, {answered: ''});
  }

  // A line of the member's is about to go.
  beforeLine() {
    this.answer();
  }

  // A refusal from the server: a client seed it turned down is not the
  // seed (and a commitment not answered is answered before the next line).
  refused(code) {
    if (!this.pending || !kSeedRefusals.has(code)) return;
    storeRoom(this.room, this.pending.undo);
    this.settle();
    this.render();
  }

  // The room is closed, or this member is out of it: no new seeds.
  stopped() {
    this.stop = true;
    this.part('new-seed').querySelector('button').disabled = true;
  }

  newSeed() {
    const input = this.part('seed-input');
    const chosen = chosenClientSeed(input.value);
    if (chosen.problem) {
      this.hooks.notice(chosen.problem, 'bad_client_seed');
      return;
    }
    if (!this.hooks.send({type: 'new_seed', client_seed: chosen.seed})) return;
    const kept = storedRoom(this.room) || {};
    // A random seed chosen now answers the next commitment, which is known.
    storeRoom(this.room, {ownSeed: chosen.typed,
      answered: this.next ? this.next.commitment : ''});
    this.caughtUp = true;
    this.expect(chosen.seed, {ownSeed: Boolean(kept.ownSeed), answered: kept.answered || ''});
    input.value = '';
    this.render();
  }

  // A client seed sent, shown until the server's commitment carries it;
  // `undo` puts back what was kept if the server turns it down.
  expect(seed, undo) {
    this.settle();
    this.pending = {seed, undo, timer: setTimeout(() => this.settle(), kPendingMs)};
  }

  settle() {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
  }

  render() {
    if (this.gameMaster || this.self === '') return;
    const seed = this.pending ? this.pending.seed : this.next ? this.next.client_seed : '';
    this.part('client-seed').textContent = seed || '（まだありません）';
    const shown = (part, hex, otherwise) => {
      const e = this.part(part);
      e.textContent = hex || otherwise;
      e.title = hex || '';
      e.classList.toggle('hex', Boolean(hex));
    };
    const live = this.current && !this.current.revealed;
    shown('commitment', live ? this.current.commitment : '',
      this.current ? '公開済み。次の行から次のシードで振ります' : 'まだありません。最初の行から次のシードで振ります');
    shown('next', this.next ? this.next.commitment : '', 'まだありません');
  }
}
