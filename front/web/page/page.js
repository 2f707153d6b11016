// The page: one input line with its read-back and its history
// (input_history.js), and the transcript, wired to the worker that runs
// nuruka (worker.js, started by workers.js), the odds panel with its own
// worker, the files panel, the help panel and the verify panel (its worker
// started when it first checks a file).
//
// The page only hands typed lines over and shows what comes back: the
// engine does the rest (an empty line repeats the previous command, replays
// and recordings), as it does for the console program.
//
// Opened from a room's link (#room=...), typed lines go to the room on the
// server that serves the page instead (room.js); the worker still runs, for
// the read-back and the help, with files of its own that it forgets, and
// is fed the member's lines as the room runs them (its output unshown), so
// that the read-back follows the member's run.
import {encodeTyped} from './cp932.js';
import {FilesPanel} from './files_panel.js';
import {HelpPanel} from './help.js';
import {InputHistory} from './input_history.js';
import {OddsPanel} from './odds_panel.js';
import {ReadBack} from './read_back.js';
import {Room} from './room.js';
import {servedByTable} from './room_api.js';
import {offerRoomCreation} from './room_join.js';
import {parseRoomLink} from './room_link.js';
import {Transcript} from './transcript.js';
import {VerifyPanel} from './verify_panel.js';
import {listenTo, sendsTo, startWorker} from './workers.js';

const $ = (id) => document.getElementById(id);
const line = $('line');
const sendButton = $('send');
const status = $('status');
const notice = $('notice');

const transcript = new Transcript($('transcript-text'));
const roomLink = parseRoomLink(location.hash);
let room = null;  // the Room, from the start in a room

// nuruka runs in one worker, the odds panel's charts are drawn in another.
const worker = startWorker('worker.js', 'nuruka.js', {scratch: roomLink !== null});
const odds = new OddsPanel({
  panel: $('odds'),
  image: $('odds-chart'),
  message: $('odds-message'),
  toggle: $('odds-toggle'),
  line,
  worker: startWorker('odds_worker.js', 'nuruka_odds.js'),
  wide: $('side'),
  narrowBefore: $('notice'),
});
const send = sendsTo(worker);

// `code`, if given, is the server's name for a refusal, shown small after
// the words.
function showNotice(text, code) {
  notice.textContent = text;
  if (code) {
    const small = document.createElement('small');
    small.className = 'code';
    small.textContent = code;
    notice.append(' ', small);
  }
  notice.hidden = text === '';
}

const files = new FilesPanel({
  panel: $('files'),
  body: $('file-table').tBodies[0],
  count: $('file-count'),
  upload: $('upload'),
  send,
  notice: showNotice,
});
if (window.matchMedia('(min-width: 900px)').matches) $('files').open = true;

const readBack = new ReadBack({
  element: $('read-back'),
  mark: $('read-back-mark'),
  text: $('read-back-text'),
  live: $('read-back-live'),
  line,
  send,
});
// The help and the verify panel take the same place: one opening closes the
// other.
const place = new Set();
const help = new HelpPanel({
  panel: $('help'),
  body: $('help-body'),
  table: $('help-table').tBodies[0],
  surprises: $('help-surprises'),
  toggle: $('help-toggle'),
  close: $('help-close'),
  line,
  place,
  send,
});
new VerifyPanel({
  panel: $('verify'),
  toggle: $('verify-toggle'),
  close: $('verify-close'),
  body: $('verify-body'),
  file: $('verify-file'),
  fileName: $('verify-file-name'),
  key: $('verify-key'),
  drop: $('verify-body'),
  verdict: $('verify-verdict'),
  result: $('verify-result'),
  room: $('verify-room'),
  runs: $('verify-runs').tBodies[0],
  text: $('verify-text'),
  line,
  place,
  startWorker: () => startWorker('verify_worker.js', 'nuruka_verify.js'),
});

// The line in the input has changed other than by typing.
function lineSet() {
  odds.changed();
  readBack.changed();
}

// ---- state shown in the header

let running = false;
let busy = false;
let saving = false;
let statusTimer = 0;
function showStatus(text) {
  if (room !== null && text === undefined) return;  // the room's state shows
  const wanted = text ?? (busy ? '実行中…' : saving ? '保存中…' : '保存済み');
  clearTimeout(statusTimer);
  if (text === undefined && (busy || saving)) {
    // Most commands run and save in a few milliseconds: saying so would
    // only make the header flicker, and redraw it while the answer comes.
    statusTimer = setTimeout(() => {
      status.textContent = wanted;
    }, 300);
  } else if (status.textContent !== wanted) {
    status.textContent = wanted;
  }
}

// In a room, what the room allows (room.js): typing (for the read-back and
// the odds) and sending.
let roomTyping = false;
let roomSending = false;

function setRunning(value) {
  running = value;
  updateInput();
  $('ended').hidden = value || room !== null;
  if (value) line.focus();
  readBack.changed();
}

// A room's lines go to the server: they wait for no worker.
function updateInput() {
  line.disabled = room !== null ? !roomTyping : !running;
  sendButton.disabled = room !== null ? !roomSending : !running;
}

function canSend() {
  return room !== null ? roomSending : running;
}

// ---- typing

const typedBefore = new InputHistory();

// Sends lines of typed text, or none of them if any holds a character that
// CP932 cannot: nuruka would get something other than what was typed.  The
// worker gets their bytes, each line with its newline, in one buffer, and
// their texts to show as typed (full-width forms made ASCII, as nuruka
// reads them).
function sendLines(typed) {
  // Encoding works character by character, so all lines go as one text.
  const all = encodeTyped(typed.join('\n') + '\n');
  if (all.unencodable !== undefined) {
    showNotice(`「${all.unencodable}」は CP932（Shift-JIS）にない文字なので、` +
      '送りませんでした。');
    return false;
  }
  const texts = all.text.split('\n');
  texts.pop();  // after the last newline
  const bytes = all.bytes;
  showNotice('');
  if (room !== null) {
    // Each line its own message, in order; the rest stays unsent if one
    // cannot go (the room says why).
    const sent = texts.every((text) => room.sendLine(text));
    room.sent();
    if (!sent) return false;
    typedBefore.remember(typed);
    return true;
  }
  typedBefore.remember(typed);
  busy = true;
  showStatus();
  send({type: 'lines', texts, bytes}, [bytes.buffer]);
  return true;
}

function submit() {
  if (!canSend()) return;
  if (sendLines([line.value])) {
    line.value = '';
    lineSet();
  }
  line.focus();
}

line.addEventListener('keydown', (event) => {
  if (event.isComposing || event.keyCode === 229) return;  // an input method's Enter
  if (event.key === 'Enter') {
    event.preventDefault();
    submit();
  } else if (event.key === 'ArrowUp' || event.key === 'ArrowDown') {
    const text = event.key === 'ArrowUp' ? typedBefore.back(line.value) : typedBefore.forward();
    if (text === null) return;
    event.preventDefault();
    line.value = text;
    lineSet();
  }
});
sendButton.addEventListener('click', submit);

// A pasted text of several lines is typed line by line, as a console takes
// a pasted script; what follows the last line break stays in the input.
line.addEventListener('paste', (event) => {
  const text = event.clipboardData && event.clipboardData.getData('text');
  if (!text || !/[\r\n]/.test(text) || !canSend()) return;
  event.preventDefault();
  const before = line.value.slice(0, line.selectionStart);
  const after = line.value.slice(line.selectionEnd);
  const pieces = (before + text).split(/\r\n|\r|\n/);
  const rest = pieces.pop();
  if (sendLines(pieces)) {
    line.value = rest + after;
    lineSet();
  }
});

$('new-run').addEventListener('click', () => {
  $('new-run').disabled = true;
  send({type: 'new-run'});
});

// ---- messages from the worker

let fileNames = '';  // the working directory's, as last listed

const handlers = {
  'waiting': () => showStatus('別のタブで nuruka が開いています。そちらを閉じるまで待ちます…'),
  'started': () => {
    if (room !== null && running) return;  // the page's own run in a room began again
    odds.start();
    help.load();
    if (room !== null) {
      running = true;
      readBack.changed();
      return;
    }
    if (!transcript.empty) transcript.newRun('―――― 新しい実行 ――――');
    $('new-run').disabled = false;
    setRunning(true);
    showStatus();
  },
  'out': (m) => {
    if (room === null) transcript.write(m.bytes, m.typed);
  },
  'idle': () => {
    busy = false;
    showStatus();
    readBack.changed();  // the line before, the scrambled log may have changed
  },
  'ended': (m) => {
    if (room !== null) return;  // the next line the room runs starts a new run (worker.js)
    busy = false;
    setRunning(false);
    $('ended-text').textContent = `nuruka は終了しました（終了コード ${m.status}）。`;
    showStatus();
    $('new-run').focus();
  },
  'files': (m) => {
    files.show(m.files);
    // A Locked.dat come or gone changes what lr does.
    const names = m.files.map((f) => f.name).join('/');
    if (names !== fileNames) readBack.changed();
    fileNames = names;
  },
  'saving': () => {
    saving = true;
    showStatus();
  },
  'saved': (m) => {
    saving = false;
    showStatus();
    if (m.error) showNotice(`ファイルを保存できませんでした: ${m.error}`);
  },
  'file': (m) => files.save(m.name, m.bytes, m.utf8),
  'read-back': (m) => readBack.answered(m),
  'help': (m) => help.answered(String(m.text)),
  'notice': (m) => showNotice(m.text),
  'failed': (m) => {
    if (room !== null) {  // the room goes on without the read-back
      running = false;
      showNotice(`この画面の読み上げが止まりました: ${m.text}`);
      return;
    }
    setRunning(false);
    $('ended').hidden = true;
    showStatus('停止');
    showNotice(`nuruka が止まりました: ${m.text}。ページを再読み込みしてください。`);
  },
};

listenTo(worker, handlers);

// ---- a room

function startRoom() {
  $('transcript-text').hidden = true;
  $('room-log').hidden = false;
  $('transcript').setAttribute('aria-label', '部屋の表示');
  $('files').hidden = true;  // the member's files are on the server
  room = new Room(roomLink, {
    log: $('room-log'),
    panel: $('room-panel'),
    title: $('room-title'),
    members: $('members'),
    joinForm: $('room-join'),
    joinName: $('room-join-name'),
    joinSeed: $('room-join-seed'),
    identityForm: $('room-identity'),
    identityKept: $('room-identity-kept'),
    identityLink: $('room-identity-link'),
    identityKeep: $('room-identity-keep'),
    identitySwitch: $('room-identity-switch'),
    identityNote: $('room-identity-note'),
    secret: $('secret'),
    secretBox: $('secret-box'),
    gmControls: $('gm-controls'),
    inviteRow: $('invite-row'),
    inviteLink: $('invite-link'),
    copyInvite: $('copy-invite'),
    gmLink: $('gm-link'),
    copyGmLink: $('copy-gm-link'),
    closeRoom: $('close-room'),
    closeReveal: $('close-reveal'),
    transcriptText: $('transcript-txt'),
    transcriptJson: $('transcript-json'),
    fair: $('fair'),
  }, {
    status: (text) => showStatus(text),
    notice: showNotice,
    own: (text) => {
      const encoded = encodeTyped(`${text}\n`);
      if (encoded.unencodable === undefined) {
        send({type: 'lines', texts: [encoded.text.slice(0, -1)], bytes: encoded.bytes},
          [encoded.bytes.buffer]);
      }
    },
    setInput: (typing, sending) => {
      roomTyping = typing;
      roomSending = sending;
      updateInput();
      if (typing) line.focus();
    },
  });
}

// A room's link put into the address bar of the open page changes only
// its fragment, and the page would go on as it was, the link's token left
// in the address bar: the page starts again from the link instead.
window.addEventListener('hashchange', () => {
  if (roomLink !== null || parseRoomLink(location.hash) !== null) location.reload();
});

// The offline page offers a room only where a room server answers; the
// test waits for the answer (data-table) before it counts requests.
if (roomLink !== null) {
  document.documentElement.dataset.table = 'room';
  startRoom();
} else {
  servedByTable().then((table) => {
    document.documentElement.dataset.table = table ? 'yes' : 'no';
    if (table) {
      offerRoomCreation({
        panel: $('room-create'),
        form: $('room-create-form'),
        name: $('room-create-name'),
        notice: showNotice,
      });
    }
  });
}
