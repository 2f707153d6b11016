// Fair dice in a room (doc/fair-dice.md), as the members panel shows them:
// the server's public key, which signs the room's export; for a member,
// the seed their run rolls with now (its commitment and client seed), the
// next seed committed ahead with the client seed given for it, and a
// button that asks for a new seed; for the game master, the export for
// nuruka-verify.  The page checks nothing itself: it shows what the server
// committed to, so that a member can hold the server to it later.
//
// The server commits each member's next server seed ahead (a seed_commit),
// before the member's client seed for it is chosen: a run's start, a run's
// new seed or a secret line takes the next seed, and a new one is committed
// in its place.  A client seed counts only if it comes after the
// commitment it answers (a seed_client event), and each new commitment
// needs its own: one the server knew before committing could have been
// ground against.  So the page answers each new commitment of its member
// with a fresh random client seed ({"type":"client_seed"}) as soon as it
// sees it, and before each of the member's lines it answers first a
// commitment it has not answered yet (room_outbox.js sends the lines).
// The server takes one client's messages in order, so the answer is there
// before the line that may take the seed.  A seed the member typed (when
// joining, or with the new seed button) answers the commitment shown at
// the time, once; the commitments after it get random ones again.  The
// page keeps beside the token (room_link.js) which commitment it answered
// last, and a seed typed at joining until the first commitment comes, so
// a reload does not answer again.
//
// The seed rolling now is the one that the member's latest run start or
// public line names (their events carry its commitment and client seed),
// or the next seed, once a run's seed is revealed and a new commitment
// follows at once (a rotation, or a new seed asked for).  A secret line
// rolls on a seed of its own, which is not the run's.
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
    this.next = null;       // the latest seed_commit of this member's
    this.nextClient = '';   // the client seed given for it, if any
    this.nextAnswered = false;  // whether the room has a seed_client for it
    this.current = null;    // {commitment, clientSeed, revealed}: rolling now
    this.rotating = false;  // the seed rolling now was revealed just before
    this.pending = null;    // {seed, undo, timer}: a client seed not yet seen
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
    const rotating = this.rotating;
    this.rotating = false;
    switch (m.kind) {
      case 'seed_commit':
        // A commitment of a run (before seeds were committed ahead) is an
        // old room's: only the next seeds are answered.
        if (m.run) return;
        // The next seed taken by a run going on, right after its seed was
        // revealed: it rolls now.  (A run's start names its seed itself; a
        // secret line's seed is its own.)
        if (rotating && this.next && m.commitment !== this.next.commitment) {
          this.current = {commitment: this.next.commitment, clientSeed: this.nextClient,
            revealed: false};
        }
        this.next = m;
        this.nextClient = m.client_seed || '';  // an old room's carried one
        this.nextAnswered = false;
        this.answer();
        break;
      case 'seed_client':
        if (!this.next || m.ref !== this.next.seq) return;
        this.nextClient = m.client_seed;
        this.nextAnswered = true;
        if (this.pending && this.pending.seed === m.client_seed) this.settle();
        break;
      case 'run_start':
        this.rollsOn(m);
        break;
      case 'line':
        if (m.secret) return;
        this.rollsOn(m);
        break;
      case 'seed_reveal':
        // Which seed: an old room's reveals name none, and were the run's.
        if (!this.current || (m.commitment && this.current.commitment !== m.commitment)) return;
        this.current.revealed = true;
        this.rotating = true;
        break;
      default:
        return;
    }
    this.render();
  }

  // A run's start or public line `m`: the seed that keyed it rolls now.
  rollsOn(m) {
    if (!m.commitment) return;  // an old room's event, which names no seed
    const same = this.current && this.current.commitment === m.commitment;
    this.current = {commitment: m.commitment, clientSeed: m.client_seed || '',
      revealed: same && this.current.revealed};
  }

  // Answers the member's latest commitment with a client seed, once: when
  // it comes, and again before a line if that answer could not go.  The
  // seed is the one typed at joining, for the first commitment, or a fresh
  // random one.  A page that loads reads the room from its first event,
  // the member's old commitments with it: those that come before the one
  // answered last are answered already, or taken, and answering them would
  // only give a new client seed for a commitment already answered.
  answer() {
    if (this.stop || this.gameMaster || !this.next) return;
    const kept = storedRoom(this.room) || {};
    if (kept.answered === this.next.commitment) {
      this.caughtUp = true;
      return;
    }
    // A commitment the room's events show answered already (by this page
    // before a reload, or by another page of the member's) is not
    // answered again: that would put a random seed in place of one the
    // member typed.
    if (this.nextAnswered) return;
    if (kept.answered && !this.caughtUp) return;
    const seed = kept.typedSeed || randomClientSeed();
    if (!this.hooks.post({type: 'client_seed', client_seed: seed})) return;
    this.caughtUp = true;
    storeRoom(this.room, {answered: this.next.commitment, typedSeed: ''});
    this.expect(seed, {answered: kept.answered || '', typedSeed: kept.typedSeed || ''});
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
    // The seed answers the next commitment, which is known.
    storeRoom(this.room, {answered: this.next ? this.next.commitment : ''});
    this.caughtUp = true;
    this.expect(chosen.seed, {answered: kept.answered || ''});
    input.value = '';
    this.render();
  }

  // A client seed sent, shown until the server's seed_client carries it;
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
    const shown = (part, text, otherwise, isHex) => {
      const e = this.part(part);
      e.textContent = text || otherwise;
      e.title = text || '';
      e.classList.toggle('hex', Boolean(text) && isHex);
    };
    const live = this.current && !this.current.revealed ? this.current : null;
    shown('commitment', live ? live.commitment : '',
      this.current ? '公開済み。次の行から次のシードで振ります' : 'まだありません。最初の行から次のシードで振ります',
      true);
    this.part('current-seed').hidden = !live;
    shown('current-client-seed', live ? live.clientSeed : '', 'なし（サーバーだけで決まったシードです）', false);
    shown('next', this.next ? this.next.commitment : '', 'まだありません', true);
    shown('client-seed', this.pending ? this.pending.seed : this.nextClient, '（まだありません）',
      false);
  }
}
