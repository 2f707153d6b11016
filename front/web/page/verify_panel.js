// The verify panel (検証): checks a room's export (doc/fair-dice.md) in
// this page, offline, with nuruka-verify's own checks in a worker of their
// own (verify_worker.js), and shows the report: the overall verdict, the
// room's checks (the chain, the signature, the server's key) and one row a
// run, verified (検証済み), not yet revealed (未公開), not protected
// (保護されていない: its dice replay, but a client seed did not come after
// the commitment to its server seed, so the server could have chosen the
// server seed to suit it) or failed (失敗) at an event, with the differing
// bytes as the export has them and as the check found them.
//
// The reasons of a failure are nuruka-verify's own words, in English as it
// prints them (marked lang="en"), so that what the page says and what the
// command says can be put side by side; the whole report of the command is
// there too, under its own heading.
//
// Like the help, it opens with its button beside the console, which stays
// usable (side_panel.js), and closes with Escape and its own button.  The
// export is chosen with the file input or dropped on the panel; nothing
// leaves the page.
//
// Tested by front/web/test/verify.test.mjs.
import {SidePanel} from './side_panel.js';

const VERDICTS = {
  verified: '検証済み',
  not_revealed: '未公開',
  not_protected: '保護されていない',
  failed: '失敗',
};

// What "not protected" means for the player whose run it is.
// (no client seed came after the commitment, or one that the room had
// seen before it).
const NOT_PROTECTED = 'このランのサーバーシードは、約束の後に新しく選ばれたクライアントシードと' +
  '組み合わされていません。サーバーはクライアントシードを前もって知ったうえでサーバーシードを' +
  '選べたので、出目を都合よく選べた可能性があります。';

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// A stretch of differing bytes: what the export has, and what the check
// found, each labelled.
function difference(problem) {
  const box = element('dl', 'verify-diff');
  for (const [label, text] of [['エクスポート', problem.shown],
                               ['検証（再実行）', problem.replayed]]) {
    box.append(element('dt', '', label));
    const dd = element('dd');
    dd.append(element('code', '', text));
    box.append(dd);
  }
  return box;
}

// "イベント 5: <why>", the reason in the command's English.
function problemText(problem) {
  const p = element('p', 'verify-why');
  if (problem.seq > 0) p.append(element('strong', '', `イベント ${problem.seq}`), ': ');
  const why = element('span', '', problem.why);
  why.lang = 'en';
  p.append(why);
  return p;
}

export class VerifyPanel {
  // `panel` is a dialog element holding the rest; `toggle` opens and closes
  // it, `close` closes it; `body` is focused when it opens; `file` is the
  // file input, `fileName` shows the file's name, `key` the server key's
  // field, `drop` the area a file may be dropped on; `verdict` (a polite
  // live region) says the overall verdict, `result` holds the room's
  // checks (`room`, a list), the runs (`runs`, a table's body) and the
  // command's report (`text`); `line` is the input line the focus goes
  // back to; `place` the panels it shares its place with (side_panel.js);
  // `startWorker` starts verify_worker.js, when first needed.
  //
  // The verifier's code (its worker, the WebAssembly, the npm modules) is
  // loaded when the panel first opens, not with the page: most visits never
  // check an export.  By the time a file is chosen, it is ready.
  constructor({panel, toggle, close, body, file, fileName, key, drop, verdict,
               result, room, runs, text, line, place, startWorker}) {
    Object.assign(this, {fileName, key, verdict, result, room, runs, text,
                         startWorker});
    this.worker = null;
    this.asked = 0;  // the id of the latest request
    this.bytes = null;  // the chosen file's bytes
    this.side = new SidePanel({panel, body, toggle, close, line, place,
      opening: () => this.startVerifier()});

    file.addEventListener('change', () => {
      if (file.files.length > 0) this.read(file.files[0]);
    });
    key.addEventListener('change', () => this.check());
    drop.addEventListener('dragover', (event) => {
      event.preventDefault();
      drop.classList.add('dropping');
    });
    drop.addEventListener('dragleave', () => drop.classList.remove('dropping'));
    drop.addEventListener('drop', (event) => {
      event.preventDefault();
      drop.classList.remove('dropping');
      const files = event.dataTransfer && event.dataTransfer.files;
      if (files && files.length > 0) this.read(files[0]);
    });
  }

  read(chosen) {
    this.fileName.textContent = chosen.name;
    chosen.arrayBuffer().then((buffer) => {
      this.bytes = new Uint8Array(buffer);
      this.check();
    }, () => this.say(2, 'ファイルを読めません。'));
  }

  startVerifier() {
    if (this.worker !== null) return;
    this.worker = this.startWorker();
    this.worker.onmessage = (event) => this.answered(event.data);
    this.worker.postMessage({type: 'start'});
  }

  // Asks the worker to check the chosen file against the key as typed.
  check() {
    if (this.bytes === null) return;
    this.startVerifier();
    this.asked += 1;
    this.result.hidden = true;
    this.say(null, '検証中…');
    this.worker.postMessage({
      type: 'verify', id: this.asked, bytes: this.bytes.slice(),
      key: this.key.value.trim(),
    });
  }

  say(status, text) {
    if (status === null) delete this.verdict.dataset.status;
    else this.verdict.dataset.status = String(status);
    this.verdict.textContent = text;
  }

  answered(message) {
    if (!message || message.id !== this.asked) return;  // an older request
    if (message.type === 'verify-failed') {
      this.say(2, `このページでは検証できません: ${message.text}`);
      return;
    }
    const report = message.report;
    if (report.status === 2) {
      this.say(2, `検証できないファイルです: ${report.error}`);
      return;
    }
    this.say(report.status, report.status === 0 ?
      '検証済み: 公開された結果はすべて正しく、記録は一続きで、署名も正しいです。' :
      report.failed ? '失敗: この記録には正しくないところがあります。' :
        '保護されていない: 記録は正しいものの、サーバーが出目を選べた可能性のあるランがあります。');
    this.showRoom(report);
    this.showRuns(report.runs);
    this.text.textContent = report.text;
    this.result.hidden = false;
  }

  // The room's checks: the chain, the signature, the key.
  showRoom(report) {
    this.room.replaceChildren();
    const check = (name, ok, detail) => {
      const li = element('li', ok ? 'good' : 'bad');
      li.dataset.check = name;
      li.append(element('span', 'mark', ok ? '✓ ' : '✗ '));
      li.append(detail);
      this.room.append(li);
      return li;
    };
    if (report.room.length === 0) {
      check('chain', true, `記録の連なり: 一続き（${report.events} イベント）`);
    }
    for (const problem of report.room) {
      const li = check('chain', false, '記録: 失敗 ');
      li.dataset.seq = String(problem.seq);
      li.append(problemText(problem));
    }
    check('signature', report.signature_good, report.signature_good ?
      '署名: サーバーの鍵による正しい署名' :
      '署名: 失敗（記録の末尾がサーバーの鍵で署名されていません）');
    const given = this.key.value.trim() !== '';
    const li = check('key', report.key_expected, given ?
      (report.key_expected ? 'サーバーの鍵: 入力した鍵と一致' :
        'サーバーの鍵: 失敗（入力した鍵と違います）') :
      'サーバーの鍵: 照合していません（サーバーのページにある公開鍵を入力すると照合します）');
    if (!given) li.className = 'unchecked';
    const shown = element('code', 'verify-key', report.server_key);
    li.append(element('br'), 'エクスポートの鍵: ', shown);
  }

  // One row a run (its number, member and verdict), and under it a row
  // across the table with what the verdict rests on: the reason and the
  // differing bytes of a failure need the whole width, on a phone most.
  showRuns(runs) {
    this.runs.replaceChildren();
    for (const run of runs) {
      const tr = element('tr');
      tr.dataset.run = String(run.run);
      tr.dataset.verdict = run.verdict;
      const head = element('th', '', String(run.run));
      head.scope = 'row';
      head.id = `verify-run-${run.run}`;
      tr.append(head, element('td', '', run.member));
      const verdict = element('td', `verdict ${run.verdict}`);
      verdict.append(element('strong', '', VERDICTS[run.verdict]));
      tr.append(verdict);
      const below = element('tr', 'detail');
      below.dataset.detailOf = String(run.run);
      const detail = element('td');
      detail.colSpan = 3;
      detail.headers = head.id;
      if (run.problem && run.problem.seq > 0) {
        tr.dataset.seq = String(run.problem.seq);
        verdict.append(` 「イベント ${run.problem.seq}」`);
      }
      if (run.verdict === 'failed') {
        detail.append(problemText(run.problem));
        if (run.problem.shown !== '' || run.problem.replayed !== '') {
          detail.append(difference(run.problem));
        }
      } else if (run.verdict === 'not_protected') {
        detail.append(element('p', '', NOT_PROTECTED + (run.lines_checked > 0 ?
          `（${run.lines_checked} 行を再実行して、記録とは一致しました。）` : '')));
        detail.append(problemText(run.problem));
      } else if (run.verdict === 'verified') {
        detail.textContent = `${run.lines_checked} 行を再実行して、すべて一致しました。`;
      } else if (run.lines_checked === 0) {
        detail.textContent = '種がまだ公開されていないため、行はまだ確かめられません' +
          '（種の約束は確認済み）。';
      } else {
        detail.textContent = `公開済みの種で ${run.lines_checked} 行を再実行して一致。` +
          '残りの行の種はまだ公開されていません。';
      }
      below.append(detail);
      this.runs.append(tr, below);
    }
  }
}
