// A room's link and what the browser keeps of it.
//
// nuruka-table's links carry the room and a token in the fragment, which
// the browser never sends: `#room=ID&token=GMTOKEN` for the game master,
// `#room=ID&invite=INVITE` for a player.  The page keeps the token it ends
// up with (the game master's, or the member token that joining gave) in
// localStorage, keyed by the room, and leaves only `#room=ID` in the address
// bar, so a reload finds the token and a glance at the screen does not.
// A member's token is never put in a link: it is that member, and whoever
// opens the link acts as them.  The game master's link is made for the
// game master's own page only (room_gm.js).
//
// Tested by front/web/test/room.test.mjs.

const kPrefix = 'nuruka-room:';

// {room, token, invite} from a location's hash ('' where absent), or null
// when the hash names no room.
export function parseRoomLink(hash) {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const room = params.get('room');
  if (!room || !/^[A-Za-z0-9_-]{1,64}$/.test(room)) return null;
  return {room, token: params.get('token') || '', invite: params.get('invite') || ''};
}

// What the browser keeps of `room`: {token, gameMaster, invite, member,
// answered, typedSeed}, or null.  `invite` is the invitation link, kept
// only by the page that created the room (the server gives it once);
// `answered` and `typedSeed` are room_fair.js's.
export function storedRoom(room) {
  try {
    const kept = JSON.parse(localStorage.getItem(kPrefix + room) || 'null');
    return kept && typeof kept.token === 'string' && kept.token !== '' ? kept : null;
  } catch (e) {
    return null;  // storage refused or damaged: as if nothing were kept
  }
}

// Keeps `entry` for `room`, over what was kept (fields not given stay), or
// in place of it all when `replace` (another identity: nothing of the one
// before goes with it).
export function storeRoom(room, entry, {replace = false} = {}) {
  try {
    const kept = replace ? {} : storedRoom(room) || {};
    localStorage.setItem(kPrefix + room, JSON.stringify({...kept, ...entry}));
  } catch (e) {
    // A browser that keeps nothing asks again after a reload.
  }
}

export function forgetRoom(room) {
  try {
    localStorage.removeItem(kPrefix + room);
  } catch (e) {
    // nothing was kept
  }
}

// The address bar without the token: `#room=ID`, in place of the entry
// that held it (so Back does not bring it again either).
export function hideToken(room) {
  history.replaceState(null, '', `${location.pathname}${location.search}#room=${room}`);
}

// The game master's own link to `room`, on the server that serves this
// page: `token` (the game master's) in the fragment.
export function gameMasterLink(room, token) {
  return `${location.origin}${location.pathname}${location.search}` +
    `#room=${room}&token=${encodeURIComponent(token)}`;
}

