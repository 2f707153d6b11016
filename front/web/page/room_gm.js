// The game master's controls of a room, in the members panel: the
// invitation link to copy (kept only by the page that created the room),
// the game master's own link (folded away, with a warning: whoever opens
// it is the game master), the transcripts to save, closing the room (and
// whether the secret rolls not yet revealed are shown to all as it closes);
// beside each member, their files (listed, and each saved) and removing
// them; and in the fair dice panel, the room's export to save.  The page
// asks; the server holds the game master to their token either way.
//
// Tested by front/web/test/room.test.mjs.
import {fetchSaved, memberFiles} from './room_api.js';
import {noticeRefusal} from './room_errors.js';
import {gameMasterLink, storedRoom} from './room_link.js';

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

function button(text, label) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = text;
  b.setAttribute('aria-label', label);
  return b;
}

export class GameMasterControls {
  // `room` is the room's id; `ui` the page's elements (see page.js);
  // `page` the page's own calls (see room.js); `send(message)` sends a
  // message on the room's WebSocket.  The token is set once known.
  constructor(room, ui, page, send) {
    this.room = room;
    this.ui = ui;
    this.page = page;
    this.send = send;
    this.token = '';
    this.gameMaster = false;
    this.controls = new Map();  // member id -> their nodes, kept across renders
  }

  // Shows the room's controls to the game master, and hides them from
  // anyone else; their buttons are wired once.
  show(gameMaster) {
    this.gameMaster = gameMaster;
    const {gmControls, inviteRow, inviteLink, copyInvite, gmLink, copyGmLink, closeRoom,
      closeReveal, transcriptText, transcriptJson} = this.ui;
    gmControls.hidden = !gameMaster;
    if (!gameMaster || gmControls.dataset.ready) return;
    gmControls.dataset.ready = '1';
    const kept = storedRoom(this.room);
    inviteRow.hidden = !(kept && kept.invite);
    if (kept && kept.invite) inviteLink.value = kept.invite;
    this.copies(copyInvite, inviteLink, '招待リンク');
    gmLink.value = gameMasterLink(this.room, this.token);
    this.copies(copyGmLink, gmLink, 'ゲームマスター用リンク');
    closeRoom.addEventListener('click', () => {
      // Secret rolls stay secret unless the game master ticks the box: the
      // question is asked before, in the open, not sprung by a dialog whose
      // Cancel would then mean "close anyway".
      const reveal = closeReveal.checked;
      const secrets = reveal ? 'まだ公開していない秘密のロールは、全員に公開されます。' :
        'まだ公開していない秘密のロールは、秘密のままです。';
      if (confirm(`部屋を閉じますか？ 閉じた部屋では、だれも行を送れなくなります。${secrets}`)) {
        this.send({type: 'close', reveal_secrets: reveal});
      }
    });
    transcriptText.addEventListener('click', () => this.save('transcript.txt', 'transcript.txt'));
    transcriptJson.addEventListener('click', () => this.save('transcript.json', 'transcript.json'));
  }

  // `button` copies the link in `field`, called `what`.
  copies(button, field, what) {
    button.addEventListener('click', async () => {
      field.select();
      try {
        await navigator.clipboard.writeText(field.value);
        this.page.status(`${what}をコピーしました`);
      } catch (e) {
        this.page.status(`${what}を選びました。コピーしてください`);
      }
    });
  }

  // The room can be closed no more.
  closed() {
    this.ui.closeRoom.disabled = true;
    this.ui.closeReveal.disabled = true;
  }

  saveExport() {
    this.save('export', `room-${this.room}-export.json`);
  }

  // The nodes beside the member `id` (named `name`) in the members panel:
  // none for anyone but the game master.
  memberControls(id, name) {
    if (!this.gameMaster) return [];
    if (!this.controls.has(id)) this.controls.set(id, this.makeMemberControls(id, name));
    return this.controls.get(id);
  }

  makeMemberControls(id, name) {
    const files = button('ファイル', `${name} さんのファイル`);
    const remove = button('外す', `${name} さんを外す`);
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
    const {ok, body} = await memberFiles(this.room, this.token, id)
      .catch(() => ({ok: false, body: null}));
    if (!ok || !body || !body.names) {
      noticeRefusal(this.page.notice, body);
      return;
    }
    const buttons = Object.entries(body.names).map(([file, size]) => {
      const save = button(`${file}（${size} バイト）`, `${name} さんの ${file} を保存`);
      save.addEventListener('click', () => this.save({member: id, file}, file));
      return save;
    });
    if (buttons.length === 0) buttons.push(document.createTextNode('ファイルはありません'));
    list.replaceChildren(...buttons);
  }

  // Saves `what` (room_api.js's fetchSaved) as the file `name`.
  async save(what, name) {
    try {
      const saved = await fetchSaved(this.room, this.token, what);
      if (!saved.ok) {
        noticeRefusal(this.page.notice, saved.body);
        return;
      }
      saveBlob(saved.blob, name);
    } catch (e) {
      this.page.notice('サーバーに届きませんでした。', 'network');
    }
  }
}
