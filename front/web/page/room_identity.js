// Which identity the browser goes on with in a room when a link brings a
// token other than the one it holds there.  A token is someone: the game
// master, or one player with their own run and seeds.  The page never
// becomes someone else on its own: it asks, keeping the one it holds unless
// the player chooses the link's, and says who each one is.  A link that
// the room refuses offers nothing to choose.
//
// Who a token is: the room's WebSocket says so in its welcome (member and
// game_master), and the members list has the member's name.  The page says
// hello with the token, asks for no events (after: past any seq), and
// closes the connection at the welcome; the members panels see that player
// connected for that moment.
//
// Tested by front/web/test/room.test.mjs.
import {roomMembers, socketUrl} from './room_api.js';
import {storeRoom} from './room_link.js';

// How long the page waits to learn who a token is.
const kAskMs = 10000;
// The refusals that say a token opens nothing in the room.
const kRefused = new Set(['bad_token', 'no_such_room']);

// The room's welcome to `token`, {refused: code}, or null when the room
// did not say.
function welcomeOf(room, token) {
  return new Promise((done) => {
    let socket = null;
    let timer = 0;
    const finish = (answer) => {
      if (socket === null) return;
      clearTimeout(timer);
      const open = socket;
      socket = null;
      open.close();
      done(answer);
    };
    try {
      socket = new WebSocket(socketUrl(room));
    } catch (e) {
      done(null);
      return;
    }
    timer = setTimeout(() => finish(null), kAskMs);
    socket.addEventListener('open', () => {
      socket.send(JSON.stringify({type: 'hello', token, after: Number.MAX_SAFE_INTEGER}));
    });
    socket.addEventListener('message', (event) => {
      let m = null;
      try {
        m = JSON.parse(event.data);
      } catch (e) {
        return;
      }
      if (m.type === 'welcome') finish(m);
      if (m.type === 'error') finish(kRefused.has(m.code) ? {refused: m.code} : null);
    });
    socket.addEventListener('close', () => finish(null));
  });
}

// Who `token` is in `room`: {gameMaster, member, name, refused}, each
// field present only when the room said it.
async function identify(room, token) {
  const welcome = await welcomeOf(room, token);
  if (welcome === null) return {};
  if (welcome.refused) return {refused: welcome.refused};
  if (welcome.game_master) return {gameMaster: true};
  const who = {gameMaster: false, member: String(welcome.member || '')};
  try {
    const {ok, body} = await roomMembers(room, token);
    const found = ok && body && Array.isArray(body.members) &&
      body.members.find((m) => m.member === who.member);
    if (found) who.name = found.name;
  } catch (e) {
    // the name stays unknown
  }
  return who;
}

// Who someone is, in a player's words: the game master, or a player by
// name as far as it is known.
function described(who) {
  if (who.gameMaster) return 'ゲームマスター';
  if (who.name) return `${who.name} さん（プレイヤー）`;
  if (who.member) return 'プレイヤー（名前は分かりません）';
  return 'だれか分かりません';
}

// The same, short, for a button.
function short(who, otherwise) {
  if (who.gameMaster) return 'ゲームマスター';
  if (who.name) return `${who.name} さん`;
  return otherwise;
}

// The browser holds `kept` ({token, gameMaster, member}, room_link.js) for
// `room`, and a link brought `token`, another.  Resolves to the token to go
// on with, once the player has chosen (or at once when the link's token is
// refused); the link's, if chosen, is kept in place of the other.  `ui`
// holds the elements (see page.js), `page` the page's own calls (see
// room.js).
export async function chooseIdentity(room, kept, token, ui, page) {
  page.status('リンクを確かめています…');
  const [held, linked] = await Promise.all([identify(room, kept.token), identify(room, token)]);
  // What the room did not say, the browser may know from before.
  if (held.gameMaster === undefined) {
    held.gameMaster = Boolean(kept.gameMaster);
    if (!held.gameMaster) held.member = kept.member || '';
  }
  if (linked.refused) {
    page.notice('開いたリンクでは部屋に入れません（外されたか、古いリンクです）。' +
      `いまの ${described(held)}のまま入ります。`, linked.refused);
    return kept.token;
  }
  const {identityForm, identityKept, identityLink, identityKeep, identitySwitch,
    identityNote} = ui;
  const keptWords = described(held) + (held.refused ? '（もうこの部屋に入れません）' : '');
  identityKept.textContent = keptWords;
  identityLink.textContent = described(linked);
  identityKeep.textContent = `${short(held, 'いまの人')}のまま続ける`;
  identitySwitch.textContent = `${short(linked, 'リンクの人')}に切り替える`;
  identityNote.textContent = `切り替えると、このブラウザーからは ${short(held, 'いまの人')}として` +
    (held.gameMaster ? '入れなくなります（ゲームマスター用リンクがあれば戻れます）。' :
      '戻れなくなります。');
  page.status('どちらで入るか選んでください');
  identityForm.hidden = false;
  identityKeep.focus();
  const switched = await new Promise((chosen) => {
    identityForm.addEventListener('submit', (event) => {
      event.preventDefault();
      chosen(false);
    }, {once: true});
    identitySwitch.addEventListener('click', () => chosen(true), {once: true});
  });
  identityForm.hidden = true;
  if (!switched) return kept.token;
  // Nothing of the one before goes with the new one: not its seeds' state,
  // nor the invitation only its page had.  Until the room's welcome says,
  // a link's token is taken for the game master's, as links go.
  storeRoom(room, {token, gameMaster: linked.gameMaster ?? true, member: linked.member || ''},
    {replace: true});
  return token;
}
