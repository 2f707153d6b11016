// The room's WebSocket, kept open: says hello with the token and the last
// seq seen, hands on each event once and in order, and when the connection
// drops opens a new one by itself, after a pause that doubles from
// kFirstDelayMs to kMaxDelayMs (each a little shorter or longer at random,
// so that a restarted server is not met by every page at once).
//
// It stops for good, saying why, when the server refuses the token
// (bad_token, no_such_room: the member was removed, or the link is wrong)
// or the member learns of their own removal; a closed room stays open for
// reading.
//
// Tested by front/web/test/room_socket.test.mjs and
// front/web/test/room.test.mjs.

const kFirstDelayMs = 500;
const kMaxDelayMs = 5000;
const kJitter = 0.25;  // each pause is its nominal length, give or take this much

// The codes after which another hello with the same token is pointless.
const kFinalCodes = new Set(['bad_token', 'no_such_room']);

export class RoomSocket {
  // `handlers`: welcome(m), event(m), presence(m), error(m) for a refusal
  // that leaves the connection open, and state(name, detail) as the
  // connection goes:
  //   'connecting'    the first connection is being opened
  //   'open'          the server has welcomed it
  //   'lost'          a connection has dropped: another follows, after a pause
  //   'reconnecting'  that other connection is being opened
  //   'reopened'      the server has welcomed it: the events missed come next
  //   'stopped'       no connection follows (detail: the server's code, or
  //                   'removed')
  // 'lost' and 'reconnecting' come once for each try, until one is
  // welcomed.
  constructor(url, token, handlers) {
    this.url = url;
    this.token = token;
    this.handlers = handlers;
    this.lastSeq = 0;
    this.socket = null;
    this.welcomed = false;
    this.stopped = false;
    this.delay = kFirstDelayMs;
    this.timer = 0;
    this.everOpen = false;
    this.member = '';
  }

  connect() {
    if (this.stopped) return;
    this.handlers.state(this.everOpen ? 'reconnecting' : 'connecting');
    const socket = new WebSocket(this.url);
    this.socket = socket;
    this.welcomed = false;
    socket.addEventListener('open', () => {
      socket.send(JSON.stringify({type: 'hello', token: this.token, after: this.lastSeq}));
    });
    socket.addEventListener('message', (event) => {
      if (socket !== this.socket) return;
      let m;
      try {
        m = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      this.received(m);
    });
    socket.addEventListener('close', () => {
      if (socket !== this.socket) return;
      this.socket = null;
      if (this.stopped) return;
      this.handlers.state('lost');
      const pause = this.delay * (1 - kJitter + 2 * kJitter * Math.random());
      this.delay = Math.min(this.delay * 2, kMaxDelayMs);
      this.timer = setTimeout(() => this.connect(), pause);
    });
  }

  received(m) {
    if (m.type === 'welcome') {
      this.welcomed = true;
      this.member = m.member;
      this.delay = kFirstDelayMs;
      const again = this.everOpen;
      this.everOpen = true;
      this.handlers.welcome(m);
      this.handlers.state(again ? 'reopened' : 'open');
    } else if (m.type === 'event') {
      // Events come in order; one at or before the last seen is a repeat.
      if (typeof m.seq !== 'number' || m.seq <= this.lastSeq) return;
      this.lastSeq = m.seq;
      this.handlers.event(m);
      if (m.kind === 'remove' && m.member === this.member && this.member !== '') {
        this.stop('removed');
      }
    } else if (m.type === 'presence') {
      this.handlers.presence(m);
    } else if (m.type === 'error') {
      if (!this.welcomed && kFinalCodes.has(m.code)) {
        this.stop(m.code);
      } else {
        this.handlers.error(m);
      }
    }
  }

  // Sends a message if connected; false if not (the caller says so).
  send(message) {
    if (!this.socket || !this.welcomed || this.socket.readyState !== WebSocket.OPEN) {
      return false;
    }
    this.socket.send(JSON.stringify(message));
    return true;
  }

  get open() {
    return Boolean(this.socket && this.welcomed);
  }

  stop(why) {
    if (this.stopped) return;
    this.stopped = true;
    clearTimeout(this.timer);
    if (this.socket) this.socket.close();
    this.socket = null;
    this.handlers.state('stopped', why);
  }
}
