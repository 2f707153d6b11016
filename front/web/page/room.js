// The page in a room of nuruka-table (doc/table-api.md): opened from a
// room's link, it asks a player for a name once, then sends typed lines to
// the room's WebSocket instead of to its own worker, and shows the room's
// transcript, who is online, and for the game master the controls of the
// room; under the members, what the server committed to for fair dice
// (room_fair.js).  The read-back and the odds panel stay in the page
// (page.js).
//
// Also offers to create a room when the page is served by nuruka-table.
//
// Tested by front/web/test/room.test.mjs.
import {
  forgetRoom, hideToken, parseRoomLink, socketUrl, storedRoom, storeRoom,
} from './room_link.js';
import {chosenClientSeed, FairPanel} from './room_fair.js';
import {RoomSocket} from './room_socket.js';
import {MembersPanel, Roster, RoomTranscript} from './room_view.js';

// The server's refusals in a player's words; the code is shown beside them.
const kErrorWords = {
  rate_limited: '行を送るのが速すぎます。少し待ってから送ってください。',
  too_much_work: 'ダイスが多すぎるので、この行は振りませんでした。',
  files_full: 'ファイルがいっぱい（16 MB）になったので、もう行を送れません。',
  bad_line: 'この行は送れません（Shift-JIS にない文字を含むか、長すぎます）。',
  room_closed: 'この部屋は閉じられています。読むだけです。',
  store_failed: 'サーバーが記録できなかったので、何もしませんでした。もう一度送ってください。',
  run_busy: 'あなたのダイスは別のサーバーで使われていたので、何もしませんでした。もう一度送ってください。',
  not_game_master: 'ゲームマスターだけができることです。',
  no_such_room: 'この部屋はありません。',
  no_such_member: 'そのメンバーはいません。',
  no_such_event: 'その行はありません。',
  no_such_file: 'そのファイルはありません。',
  too_many_rooms: 'サーバーの部屋がいっぱいで、作れませんでした。',
  too_many_members: 'この部屋は満員です。',
  bad_name: '名前は 1 〜 64 バイトにしてください。',
  bad_client_seed: 'クライアントシードは 1 〜 64 バイトで、制御文字のないものにしてください。',
  bad_token: 'この部屋に入れません（外されたか、リンクが古くなっています）。',
  bad_origin: 'このページからは部屋に入れません。',
  too_large: 'サーバーが受け取れる大きさを超えています。',
};

export function errorWords(code) {
  return kErrorWords[code] || 'サーバーが断りました。';
}

// The API's answer as {ok, status, body} (body: the JSON, or null).
async function api(method, path, {token = '', body} = {}) {
  const headers = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const response = await fetch(path, {
    method, headers, body: body === undefined ? undefined : JSON.stringify(body),
    cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer',
  });
  let json = null;
  if ((response.headers.get('content-type') || '').startsWith('application/json')) {
    json = await response.json().catch(() => null);
  }
  return {ok: response.ok, status: response.status, body: json, response};
}

// Whether nuruka-table serves this page: its API answers a GET of the
// rooms with a JSON refusal of the method, where a plain file server has
// nothing to say.
// A request that does not get through is asked once more, a second later.
export async function servedByTable() {
  if (location.protocol !== 'http:' && location.protocol !== 'https:') return false;
  for (let attempt = 0; attempt < 2; ++attempt) {
    try {
      const {body} = await api('GET', '/api/rooms');
      return Boolean(body && body.code === 'bad_method');
    } catch (e) {
      await new Promise((wake) => setTimeout(wake, 1000));
    }
  }
  return false;
}

function saveBlob(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.hidden = true;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The create-room form on a page that nuruka-table serves.  On success it
// keeps the game master's token and the invitation link, and goes to the
// room.
export function offerRoomCreation({panel, form, name, notice}) {
  panel.hidden = false;
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    const button = form.querySelector('button');
    button.disabled = true;
    try {
      const {ok, body} = await api('POST', '/api/rooms', {body: {name: name.value.trim()}});
      if (!ok || !body || !body.room) {
        notice(errorWords(body && body.code), body && body.code);
        return;
      }
      storeRoom(body.room, {token: body.gm_token, gameMaster: true, invite: body.invite_url,
        name: name.value.trim()});
      hideToken(body.room);
      location.reload();
    } catch (e) {
      notice('サーバーに届きませんでした。', 'network');
    } finally {
      button.disabled = false;
    }
  });
}

// Takes the page over for the room that `link` names.  `ui` holds the
// elements (see page.js) and `page` the page's own calls: status(text),
// notice(text, code), setInput(typing, sending), and own(line): a line of
// this member's that the room ran, for the page's own run to follow (so
// that its read-back knows the previous line, the macros and the mode).
export class Room {
  constructor(link, ui, page) {
    this.room = link.room;
    this.ui = ui;
    this.page = page;
    this.token = '';
    this.gameMaster = false;
    this.closed = false;
    this.roster = new Roster();
    this.transcript = new RoomTranscript(ui.log, this.roster, (seq) => this.send({type: 'reveal', seq}));
    this.members = new MembersPanel(ui.members, this.roster, (id, name) => this.memberControls(id, name));
    this.fair = new FairPanel(ui.fair, this.room, {
      send: (message) => this.send(message),
      notice: (text, code) => this.page.notice(text, code),
      status: (text) => this.page.status(text),
      saveExport: () => this.download(`/api/rooms/${this.room}/export`,
        `room-${this.room}-export.json`),
    });
    this.socket = null;
    this.controls = new Map();  // member id -> the GM's nodes for them, kept across renders
    this.start(link);
  }

  start(link) {
    const kept = storedRoom(this.room);
    if (link.token) {
      // A GM link: the token is the game master's (the server says so in
      // its welcome; until then the page assumes it).
      storeRoom(this.room, {token: link.token, gameMaster: true});
    }
    if (link.token || link.invite) hideToken(this.room);
    const now = storedRoom(this.room);
    this.ui.panel.hidden = false;
    if (now && (!link.invite || (kept && kept.token))) {
      this.connect(now.token);
    } else if (link.invite) {
      this.askName(link.invite);
    } else {
      this.page.status('この部屋の招待リンクか、ゲームマスターのリンクで開いてください。');
      this.page.setInput(false, false);
    }
  }

  askName(invite) {
    const {joinForm, joinName} = this.ui;
    this.page.status('名前を入れて参加してください');
    this.page.setInput(false, false);
    joinForm.hidden = false;
    joinName.focus();
    const intro = document.createElement('p');
    intro.className = 'intro';
    intro.textContent = 'nuruka の部屋に招かれています。下に部屋での名前を入れて「参加する」を押すと、' +
      'みんなと同じ画面でダイスを振れます。名前はほかのメンバーに見えます。';
    this.ui.log.append(intro);
    joinForm.addEventListener('submit', async (event) => {
      event.preventDefault();
      const name = joinName.value.trim();
      if (name === '') return;
      // The dice of the member's runs are keyed from this seed too.
      const chosen = chosenClientSeed(this.ui.joinSeed.value);
      if (chosen.problem) {
        this.page.notice(chosen.problem, 'bad_client_seed');
        return;
      }
      const button = joinForm.querySelector('button');
      button.disabled = true;
      try {
        const {ok, body} = await api('POST', `/api/rooms/${this.room}/members`,
          {body: {invite_token: invite, name, client_seed: chosen.seed}});
        if (!ok || !body || !body.token) {
          this.page.notice(errorWords(body && body.code), body && body.code);
          return;
        }
        storeRoom(this.room, {token: body.token, gameMaster: false, member: body.member,
          ownSeed: chosen.typed});
        joinForm.hidden = true;
        intro.remove();
        this.page.notice('');
        this.connect(body.token);
      } catch (e) {
        this.page.notice('サーバーに届きませんでした。', 'network');
      } finally {
        button.disabled = false;
      }
    });
  }

  connect(token) {
    this.token = token;
    this.socket = new RoomSocket(socketUrl(this.room), token, {
      welcome: (m) => this.welcome(m),
      event: (m) => this.event(m),
      presence: (m) => this.members.presence(m),
      error: (m) => {
        this.fair.refused(m.code);
        this.page.notice(errorWords(m.code), m.code);
      },
      state: (name, detail) => this.connection(name, detail),
    });
    this.socket.connect();
  }

  welcome(m) {
    if (typeof m.name === 'string' && m.name !== '') {
      this.ui.title.textContent = `「${m.name}」のメンバー`;
      document.title = `${m.name} - nuruka`;
    }
    this.gameMaster = Boolean(m.game_master);
    this.members.self = m.member || '';
    this.transcript.setGameMaster(this.gameMaster);
    storeRoom(this.room, {gameMaster: this.gameMaster, member: m.member || ''});
    this.ui.secret.hidden = this.gameMaster;  // the GM has no run of their own
    this.showGameMasterControls();
    this.members.render();
    this.fair.welcome(m.member, this.gameMaster);
  }

  event(m) {
    this.transcript.add(m);
    this.fair.event(m);
    if (m.kind === 'line' && m.member === this.members.self && this.members.self !== '') {
      this.page.own(m.line);
    }
    if (m.kind === 'join' || m.kind === 'remove') this.members.render();
    if (m.kind === 'close') {
      this.closed = true;
      this.ui.closeRoom.disabled = true;
      this.fair.stopped();
      this.page.setInput(false, false);
    }
  }

  connection(name, detail) {
    // The game master has no run of their own: their input line is for the
    // read-back and the odds only.
    const can = !this.closed;
    const sends = can && !this.gameMaster;
    switch (name) {
      case 'connecting':
        this.page.status('部屋に接続しています…');
        break;
      case 'open':
        this.page.status(this.closed ? '部屋は閉じられています（読むだけ）' : '部屋に接続しました');
        this.page.setInput(can, sends);
        break;
      case 'reopened':
        this.page.status('再接続しました');
        this.page.setInput(can, sends);
        break;
      case 'lost':
      case 'reconnecting':
        this.page.status('接続が切れました。再接続しています…');
        break;
      case 'stopped':
        this.page.setInput(false, false);
        this.fair.stopped();
        if (detail === 'removed') {
          this.page.status('この部屋から外されました');
          this.page.notice('ゲームマスターがあなたをこの部屋から外しました。もう行は送れません。', 'removed');
        } else {
          this.page.status('部屋に入れません');
          this.page.notice(errorWords(detail), detail);
        }
        forgetRoom(this.room);
        break;
      default:
        break;
    }
  }

  // A typed line, as nuruka will read it (page.js has folded it and made
  // sure CP932 holds it); false if it was not sent.
  sendLine(text) {
    if (this.gameMaster) {
      this.page.notice('ゲームマスターは行を送れません（確率と読み上げは使えます）。', 'game_master');
      return false;
    }
    return this.send({type: 'line', text, secret: this.ui.secretBox.checked});
  }

  // A secret roll is one roll: the toggle goes off once the lines are sent,
  // so the next line is not kept from the table by mistake.
  sent() {
    this.ui.secretBox.checked = false;
  }

  send(message) {
    if (this.socket && this.socket.send(message)) {
      this.page.notice('');
      return true;
    }
    this.page.notice('接続が切れているので送れませんでした。再接続を待ってください。', 'offline');
    return false;
  }

  // ---- the game master's controls

  showGameMasterControls() {
    const {gmControls, inviteRow, inviteLink, copyInvite, closeRoom, transcriptText,
      transcriptJson} = this.ui;
    gmControls.hidden = !this.gameMaster;
    if (!this.gameMaster || gmControls.dataset.ready) return;
    gmControls.dataset.ready = '1';
    const kept = storedRoom(this.room);
    inviteRow.hidden = !(kept && kept.invite);
    if (kept && kept.invite) inviteLink.value = kept.invite;
    copyInvite.addEventListener('click', async () => {
      inviteLink.select();
      try {
        await navigator.clipboard.writeText(inviteLink.value);
        this.page.status('招待リンクをコピーしました');
      } catch (e) {
        this.page.status('招待リンクを選びました。コピーしてください');
      }
    });
    closeRoom.addEventListener('click', () => {
      if (confirm('部屋を閉じますか？ 閉じた部屋では、だれも行を送れなくなります。')) {
        this.send({type: 'close'});
      }
    });
    transcriptText.addEventListener('click', () =>
      this.download(`/api/rooms/${this.room}/transcript.txt`, 'transcript.txt'));
    transcriptJson.addEventListener('click', () =>
      this.download(`/api/rooms/${this.room}/transcript.json`, 'transcript.json'));
  }

  memberControls(id, name) {
    if (!this.gameMaster) return [];
    if (!this.controls.has(id)) this.controls.set(id, this.makeMemberControls(id, name));
    return this.controls.get(id);
  }

  makeMemberControls(id, name) {
    const files = document.createElement('button');
    files.type = 'button';
    files.textContent = 'ファイル';
    files.setAttribute('aria-label', `${name} さんのファイル`);
    const remove = document.createElement('button');
    remove.type = 'button';
    remove.textContent = '外す';
    remove.setAttribute('aria-label', `${name} さんを外す`);
    const list = document.createElement('div');
    list.className = 'member-files';
    files.addEventListener('click', () => this.listFiles(id, name, list));
    remove.addEventListener('click', () => {
      if (confirm(`${name} さんを部屋から外しますか？ 外すと、もう戻れません。`)) {
        this.send({type: 'remove', member: id});
      }
    });
    return [files, remove, list];
  }

  async listFiles(id, name, list) {
    const {ok, body} = await api('GET', `/api/rooms/${this.room}/files/${id}`,
      {token: this.token}).catch(() => ({ok: false, body: null}));
    if (!ok || !body || !body.names) {
      this.page.notice(errorWords(body && body.code), body && body.code);
      return;
    }
    const buttons = Object.entries(body.names).map(([file, size]) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = `${file}（${size} バイト）`;
      button.setAttribute('aria-label', `${name} さんの ${file} を保存`);
      button.addEventListener('click', () =>
        this.download(`/api/rooms/${this.room}/files/${id}/${encodeURIComponent(file)}`, file));
      return button;
    });
    if (buttons.length === 0) buttons.push(document.createTextNode('ファイルはありません'));
    list.replaceChildren(...buttons);
  }

  async download(path, name) {
    try {
      const response = await fetch(path, {
        headers: {Authorization: `Bearer ${this.token}`},
        cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer',
      });
      if (!response.ok) {
        const body = await response.json().catch(() => null);
        this.page.notice(errorWords(body && body.code), body && body.code);
        return;
      }
      saveBlob(await response.blob(), name);
    } catch (e) {
      this.page.notice('サーバーに届きませんでした。', 'network');
    }
  }
}

export {parseRoomLink};
