// Fair dice in a room (doc/fair-dice.md), as the members panel shows them:
// the server's public key, which signs the room's export; for a member,
// their client seed and the commitment to their run's current server seed,
// and a button that asks for a new seed; for the game master, the export
// for nuruka-verify.  The page checks nothing itself: it shows what the
// server committed to, so that a member can hold the server to it later.
//
// A member's client seed is the one they gave last: at joining (one the
// page made at random, or one they typed) or with a new seed.  The page
// keeps it beside the token (room_link.js) with the seq of the last event
// it had seen when it gave it; a seed_commit of theirs after that seq tells
// what the server holds, so a reload that replays older commits does not
// bring back a seed given up since.
//
// Tested by front/web/test/room.test.mjs.
import {storedRoom, storeRoom} from './room_link.js';

const kClientSeedMaxBytes = 64;
const kRandomSeedBytes = 16;
// A new seed that the server turns down says so with one of these; the
// seed shown goes back to the one before.
const kSeedRefusals = new Set(['bad_client_seed', 'rate_limited', 'room_closed',
  'store_failed']);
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
// {seed} or {problem}.
export function chosenClientSeed(typed) {
  const seed = typed.trim();
  if (seed === '') return {seed: randomClientSeed()};
  const problem = clientSeedProblem(seed);
  return problem ? {problem} : {seed};
}

export class FairPanel {
  // `root` is the panel's section (index.html, #fair); `room` the room's
  // id.  `hooks`: send(message) -> whether it went, notice(text, code),
  // status(text), saveExport() for the game master's button.
  constructor(root, room, hooks) {
    this.root = root;
    this.room = room;
    this.hooks = hooks;
    this.self = '';
    this.gameMaster = false;
    this.lastSeq = 0;
    this.commit = null;     // the latest seed_commit of this member's
    this.revealed = false;  // whether its seed has been revealed since
    this.pending = null;    // {previous, timer}: a new seed not yet confirmed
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
      const response = await fetch('/api/server', {
        cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer',
      });
      const body = response.ok ? await response.json() : null;
      const hex = body && typeof body.server_key === 'string' ? body.server_key : '';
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
    this.lastSeq = Math.max(this.lastSeq, m.seq);
    if (m.member !== this.self || this.self === '') return;
    if (m.kind === 'seed_commit') {
      this.commit = m;
      this.revealed = false;
      const kept = storedRoom(this.room);
      if (kept && m.seq > (kept.clientSeedSeq || 0)) {
        storeRoom(this.room, {clientSeed: m.client_seed, clientSeedSeq: m.seq});
      }
      this.settle();
    } else if (m.kind === 'seed_reveal' && this.commit && m.run === this.commit.run) {
      this.revealed = true;
    } else {
      return;
    }
    this.render();
  }

  // A refusal from the server: a new seed it turned down is not the seed.
  refused(code) {
    if (!this.pending || !kSeedRefusals.has(code)) return;
    storeRoom(this.room, this.pending.previous);
    this.settle();
    this.render();
  }

  // The room is closed, or this member is out of it: no new seeds.
  stopped() {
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
    this.settle();
    this.pending = {
      previous: {clientSeed: kept.clientSeed, clientSeedSeq: kept.clientSeedSeq},
      timer: setTimeout(() => this.settle(), kPendingMs),
    };
    storeRoom(this.room, {clientSeed: chosen.seed, clientSeedSeq: this.lastSeq});
    input.value = '';
    this.render();
  }

  settle() {
    if (this.pending) clearTimeout(this.pending.timer);
    this.pending = null;
  }

  render() {
    if (this.gameMaster || this.self === '') return;
    const kept = storedRoom(this.room);
    const seed = (kept && kept.clientSeed) || (this.commit && this.commit.client_seed) || '';
    this.part('client-seed').textContent = seed || '（まだありません）';
    const commitment = this.part('commitment');
    const live = this.commit && !this.revealed;
    commitment.textContent = live ? this.commit.commitment :
      this.commit ? '公開済み。次の行の前に新しく約束されます' : '次の行の前に約束されます';
    commitment.title = live ? this.commit.commitment : '';
    commitment.classList.toggle('hex', Boolean(live));
  }
}
