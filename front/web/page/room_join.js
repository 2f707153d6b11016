// The two forms that bring a person into a room: creating one, on a page
// that nuruka-table serves (the creator is its game master), and joining
// one through an invitation, with a name and, if the player wants, a client
// seed of their own for their first seed (room_fair.js).  Each keeps the
// token it gets (room_link.js) and takes the token out of the address bar.
//
// Tested by front/web/test/room.test.mjs.
import {createRoom, joinRoom} from './room_api.js';
import {noticeRefusal} from './room_errors.js';
import {clientSeedProblem} from './room_fair.js';
import {hideToken, storeRoom} from './room_link.js';

// Runs `request` with the form's button disabled; a request that does not
// get through is said with `notice`.
async function whileSending(form, notice, request) {
  const button = form.querySelector('button');
  button.disabled = true;
  try {
    await request();
  } catch (e) {
    notice('サーバーに届きませんでした。', 'network');
  } finally {
    button.disabled = false;
  }
}

// The create-room form on a page that nuruka-table serves.  On success it
// keeps the game master's token and the invitation link, and goes to the
// room.
export function offerRoomCreation({panel, form, name, notice}) {
  panel.hidden = false;
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    whileSending(form, notice, async () => {
      const {ok, body} = await createRoom(name.value.trim());
      if (!ok || !body || !body.room) {
        noticeRefusal(notice, body);
        return;
      }
      storeRoom(body.room, {token: body.gm_token, gameMaster: true, invite: body.invite_url,
        name: name.value.trim()});
      hideToken(body.room);
      location.reload();
    });
  });
}

// Asks a player invited to `room` (by the invitation token `invite`) for a
// name, with an introduction in the room's log, and joins them.  `ui` holds
// the elements (see page.js), `page` the page's own calls (see room.js);
// `joined(token)` is called once the server has taken them in.
export function askName(room, invite, ui, page, joined) {
  const {joinForm, joinName} = ui;
  page.status('名前を入れて参加してください');
  page.setInput(false, false);
  joinForm.hidden = false;
  joinName.focus();
  const intro = document.createElement('p');
  intro.className = 'intro';
  intro.textContent = 'nuruka の部屋に招かれています。下に部屋での名前を入れて「参加する」を押すと、' +
    'みんなと同じ画面でダイスを振れます。名前はほかのメンバーに見えます。';
  ui.log.append(intro);
  joinForm.addEventListener('submit', (event) => {
    event.preventDefault();
    const name = joinName.value.trim();
    if (name === '') return;
    // A seed typed here keys the member's first seed.  It goes once the
    // server has committed to that seed (room_fair.js), never with the
    // join, which comes before the commitment.
    const typed = ui.joinSeed.value.trim();
    const problem = typed === '' ? '' : clientSeedProblem(typed);
    if (problem) {
      page.notice(problem, 'bad_client_seed');
      return;
    }
    whileSending(joinForm, page.notice, async () => {
      const {ok, body} = await joinRoom(room, {invite, name});
      if (!ok || !body || !body.token) {
        noticeRefusal(page.notice, body);
        return;
      }
      storeRoom(room, {token: body.token, gameMaster: false, member: body.member,
        typedSeed: typed});
      joinForm.hidden = true;
      intro.remove();
      page.notice('');
      joined(body.token);
    });
  });
}
