// The room's WebSocket client (front/web/page/room_socket.js) in node, on
// a stand-in for the browser's WebSocket: the states it tells its page as
// a connection is welcomed, drops, comes back and stops, and what it says
// to the server meanwhile.  The pauses between tries are node's mock
// timers, moved on by hand.
import assert from 'node:assert/strict';
import {afterEach, beforeEach, mock, test} from 'node:test';

// The browser's WebSocket as the client uses it; the test plays the
// server with opened(), says(m) and dropped().
class FakeSocket extends EventTarget {
  static OPEN = 1;
  static made = [];

  constructor(url) {
    super();
    this.url = url;
    this.readyState = 0;
    this.sent = [];
    FakeSocket.made.push(this);
  }

  send(text) {
    this.sent.push(JSON.parse(text));
  }

  close() {
    this.readyState = 3;
  }

  opened() {
    this.readyState = FakeSocket.OPEN;
    this.dispatchEvent(new Event('open'));
  }

  says(m) {
    this.dispatchEvent(Object.assign(new Event('message'), {data: JSON.stringify(m)}));
  }

  dropped() {
    this.readyState = 3;
    this.dispatchEvent(new Event('close'));
  }
}
globalThis.WebSocket = FakeSocket;
const {RoomSocket} = await import('../page/room_socket.js');

// Longer than any pause between tries (room_socket.js: 5 s, give or take).
const kPastAnyPause = 10000;

// A client of member `m1` whose states, events and errors are kept in order.
function client() {
  const heard = [];
  const socket = new RoomSocket('ws://table/api/rooms/r/socket', 'TOKEN', {
    welcome: (m) => heard.push(['welcome', m.member]),
    event: (m) => heard.push(['event', m.seq]),
    presence: () => heard.push(['presence']),
    error: (m) => heard.push(['error', m.code]),
    state: (name, detail) => heard.push(detail === undefined ? [name] : [name, detail]),
  });
  return {socket, heard};
}

const welcome = {type: 'welcome', room: 'r', name: 'Room', member: 'm1', game_master: false};
const event = (seq, more = {}) => ({type: 'event', seq, kind: 'line', member: 'm2', ...more});

beforeEach(() => {
  FakeSocket.made.length = 0;
  mock.timers.enable({apis: ['setTimeout']});
});
afterEach(() => mock.timers.reset());

test('a connection welcomed, lost, tried again until welcomed, then stopped by a removal',
  () => {
    const {socket, heard} = client();
    socket.connect();
    const first = FakeSocket.made[0];
    first.opened();
    first.says(welcome);
    first.says(event(1));
    first.says(event(2));
    first.says(event(2));  // a repeat: dropped
    assert.equal(socket.send({type: 'line', text: '2d6'}), true);
    first.dropped();
    assert.equal(socket.send({type: 'line', text: '2d6'}), false);
    mock.timers.tick(kPastAnyPause);
    FakeSocket.made[1].dropped();  // refused before it opened
    mock.timers.tick(kPastAnyPause);
    const third = FakeSocket.made[2];
    third.opened();
    third.says(welcome);
    third.says(event(3, {kind: 'remove', member: 'm1'}));
    mock.timers.tick(kPastAnyPause);

    assert.deepEqual(heard, [
      ['connecting'], ['welcome', 'm1'], ['open'], ['event', 1], ['event', 2],
      ['lost'], ['reconnecting'], ['lost'], ['reconnecting'],
      ['welcome', 'm1'], ['reopened'], ['event', 3], ['stopped', 'removed'],
    ]);
    assert.equal(FakeSocket.made.length, 3, 'no try after the removal');
    // Each hello asks for what came after the last event seen.
    assert.deepEqual(first.sent, [{type: 'hello', token: 'TOKEN', after: 0},
      {type: 'line', text: '2d6'}]);
    assert.deepEqual(third.sent, [{type: 'hello', token: 'TOKEN', after: 2}]);
  });

test('a refusal of the hello\'s token stops it; one after the welcome does not', () => {
  for (const code of ['bad_token', 'no_such_room']) {
    FakeSocket.made.length = 0;
    const {socket, heard} = client();
    socket.connect();
    FakeSocket.made[0].opened();
    FakeSocket.made[0].says({type: 'error', code});
    mock.timers.tick(kPastAnyPause);
    assert.deepEqual(heard, [['connecting'], ['stopped', code]], code);
    assert.equal(FakeSocket.made.length, 1, `${code}: no other try`);
  }
  FakeSocket.made.length = 0;
  const {socket, heard} = client();
  socket.connect();
  const only = FakeSocket.made[0];
  only.opened();
  only.says({type: 'error', code: 'rate_limited'});  // before the welcome
  only.says(welcome);
  only.says({type: 'error', code: 'bad_token'});
  assert.deepEqual(heard, [['connecting'], ['error', 'rate_limited'], ['welcome', 'm1'],
    ['open'], ['error', 'bad_token']]);
});
