// The page in a room of nuruka-table (doc/table-api.md): opened from a
// room's link, it asks a player for a name once (room_join.js), or which
// of two identities to go on with when the link brings another than the
// one the browser holds (room_identity.js); then it sends typed lines to
// the room's WebSocket (room_socket.js), one at a time (room_outbox.js),
// instead of to its own worker, and shows the room's transcript, who is
// online, and for the game master the controls of the room (room_gm.js);
// under the members, what the server committed to for fair dice
// (room_fair.js).  The read-back and the odds panel stay in the page
// (page.js).
//
// Tested by front/web/test/room.test.mjs.
import {socketUrl} from './room_api.js';
import {errorWords, noticeRefusal} from './room_errors.js';
import {FairPanel} from './room_fair.js';
import {GameMasterControls} from './room_gm.js';
import {chooseIdentity} from './room_identity.js';
import {askName} from './room_join.js';
import {forgetRoom, hideToken, storedRoom, storeRoom} from './room_link.js';
import {LineOutbox} from './room_outbox.js';
import {RoomSocket} from './room_socket.js';
import {MembersPanel, Roster, RoomTranscript} from './room_view.js';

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
    this.gameMaster = false;
    this.closed = false;
    this.roster = new Roster();
    this.gm = new GameMasterControls(this.room, ui, page, (message) => this.send(message));
    this.transcript = new RoomTranscript(ui.log, this.roster, (seq) => this.send({type: 'reveal', seq}));
    this.members = new MembersPanel(ui.members, this.roster,
      (id, name) => this.gm.memberControls(id, name));
    this.fair = new FairPanel(ui.fair, this.room, {
      send: (message) => this.send(message),
      post: (message) => this.post(message),
      notice: (text, code) => this.page.notice(text, code),
      status: (text) => this.page.status(text),
      saveExport: () => this.gm.saveExport(),
    });
    this.outbox = new LineOutbox({
      send: (message) => this.post(message),
      beforeLine: () => this.fair.beforeLine(),
    });
    this.socket = null;
    this.start(link);
  }

  start(link) {
    const kept = storedRoom(this.room);
    if (link.token || link.invite) hideToken(this.room);
    this.ui.panel.hidden = false;
    if (link.token && kept && kept.token !== link.token) {
      // Someone else's link, in a browser that is someone in the room.
      this.page.setInput(false, false);
      chooseIdentity(this.room, kept, link.token, this.ui, this.page)
        .then((token) => this.connect(token));
      return;
    }
    if (link.token && !kept) {
      // A GM link: the token is the game master's (the server says so in
      // its welcome; until then the page assumes it).
      storeRoom(this.room, {token: link.token, gameMaster: true});
    }
    const now = storedRoom(this.room);
    if (now && (!link.invite || (kept && kept.token))) {
      this.connect(now.token);
    } else if (link.invite) {
      askName(this.room, link.invite, this.ui, this.page, (token) => this.connect(token));
    } else {
      this.page.status('この部屋の招待リンクか、ゲームマスターのリンクで開いてください。');
      this.page.setInput(false, false);
    }
  }

  connect(token) {
    this.gm.token = token;
    this.socket = new RoomSocket(socketUrl(this.room), token, {
      welcome: (m) => this.welcome(m),
      event: (m) => this.event(m),
      presence: (m) => this.members.presence(m),
      error: (m) => {
        this.fair.refused(m.code);
        noticeRefusal(this.page.notice, m);
        this.outbox.answered();  // the room answers each message, in order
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
    this.gm.show(this.gameMaster);
    this.members.render();
    this.fair.welcome(m.member, this.gameMaster);
  }

  event(m) {
    this.transcript.add(m);
    this.fair.event(m);
    if (m.kind === 'line' && m.member === this.members.self && this.members.self !== '') {
      this.page.own(m.line);
      this.outbox.answered();
    }
    if (m.kind === 'join' || m.kind === 'remove') this.members.render();
    if (m.kind === 'close') {
      this.closed = true;
      this.outbox.drop();  // the room takes no more
      this.gm.closed();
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
        this.unsent();
        // falls through: the same words until a connection is back
      case 'reconnecting':
        this.page.status('接続が切れました。再接続しています…');
        break;
      case 'stopped':
        this.unsent();
        this.page.setInput(false, false);
        this.fair.stopped();
        if (detail === 'removed') {
          this.page.status('この部屋から外されました');
          this.page.notice('ゲームマスターがあなたをこの部屋から外しました。もう行は送れません。', 'removed');
        } else {
          this.page.status('部屋に入れません');
          this.page.notice(errorWords({code: detail}), detail);
        }
        forgetRoom(this.room);
        break;
      default:
        break;
    }
  }

  // The lines that will not go now that the connection is gone, said.
  unsent() {
    const count = this.outbox.drop();
    if (count > 0) {
      this.page.notice(`接続が切れたので、残りの ${count} 行は送れませんでした。`, 'offline');
    }
  }

  // A typed line, as nuruka will read it (page.js has folded it and made
  // sure CP932 holds it); false if it was not sent.  It goes once the room
  // has answered the lines before it.
  sendLine(text) {
    if (this.gameMaster) {
      this.page.notice('ゲームマスターは行を送れません（確率と読み上げは使えます）。', 'game_master');
      return false;
    }
    if (!this.socket || !this.socket.open) return this.offline();
    this.outbox.add({type: 'line', text, secret: this.ui.secretBox.checked});
    this.page.notice('');
    return true;
  }

  // A secret roll is one roll: the toggle goes off once the lines are sent,
  // so the next line is not kept from the table by mistake.
  sent() {
    this.ui.secretBox.checked = false;
  }

  // Sends what the player asked for: false, and said why, if it could not.
  send(message) {
    if (!this.post(message)) return this.offline();
    this.page.notice('');
    return true;
  }

  offline() {
    this.page.notice('接続が切れているので送れませんでした。再接続を待ってください。', 'offline');
    return false;
  }

  // Sends what the page sends of itself, saying nothing either way.
  post(message) {
    return Boolean(this.socket && this.socket.send(message));
  }
}
