// The page's client of nuruka-table's API (doc/table-api.md), on the
// server that serves the page: the requests the room's pages make over
// HTTP, and the address of a room's WebSocket (room_socket.js speaks on
// it).  A token goes in the Authorization header, never in an address.
//
// Every answer is {ok, status, body}: body is the JSON (an error's {code,
// message, ...} when not ok, for room_errors.js), or null when the answer
// is not JSON.  A request that does not get through rejects.
//
// Tested by front/web/test/room.test.mjs.

// Neither cookies nor the page's address go with a request, and no answer
// is kept.
const kPrivate = {cache: 'no-store', credentials: 'omit', referrerPolicy: 'no-referrer'};

async function jsonOf(response) {
  if (!(response.headers.get('content-type') || '').startsWith('application/json')) return null;
  return response.json().catch(() => null);
}

async function api(method, path, {token = '', body} = {}) {
  const headers = {};
  if (token) headers.Authorization = `Bearer ${token}`;
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  const response = await fetch(path, {
    method, headers, body: body === undefined ? undefined : JSON.stringify(body), ...kPrivate,
  });
  return {ok: response.ok, status: response.status, body: await jsonOf(response)};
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

// A new room named `name`: body {room, gm_token, invite_token, gm_url,
// invite_url}.
export function createRoom(name) {
  return api('POST', '/api/rooms', {body: {name}});
}

// Joins `room` with the invitation: body {member, token}.  No client seed
// goes with it: one known before the member's first commitment would not
// count (room_fair.js sends it after).
export function joinRoom(room, {invite, name}) {
  return api('POST', `/api/rooms/${room}/members`, {body: {invite_token: invite, name}});
}

// The room's members, for the game master or a member: body {members:
// [{member, name, removed, joined}]}.
export function roomMembers(room, token) {
  return api('GET', `/api/rooms/${room}/members`, {token});
}

// The game master's view of `member`'s files: body {names: {NAME: SIZE}}.
export function memberFiles(room, token, member) {
  return api('GET', `/api/rooms/${room}/files/${member}`, {token});
}

// The server's public key, which signs the rooms' exports: body
// {server_key}.
export function serverKey() {
  return api('GET', '/api/server');
}

// What the game master saves, by the name of each: a transcript
// ('transcript.txt', 'transcript.json'), the room's 'export', or one of a
// member's files ({member, file}).
function savedPath(room, what) {
  if (typeof what === 'object') {
    return `/api/rooms/${room}/files/${what.member}/${encodeURIComponent(what.file)}`;
  }
  return `/api/rooms/${room}/${what}`;
}

// One of the game master's files (savedPath) as {ok, blob}, or {ok: false,
// body} with the server's error.
export async function fetchSaved(room, token, what) {
  const response = await fetch(savedPath(room, what), {
    headers: {Authorization: `Bearer ${token}`}, ...kPrivate,
  });
  if (!response.ok) return {ok: false, body: await response.json().catch(() => null)};
  return {ok: true, blob: await response.blob()};
}

// The room's WebSocket on the page's own server.
export function socketUrl(room) {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  return `${scheme}//${location.host}/api/rooms/${room}/socket`;
}
