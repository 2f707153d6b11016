// The files panel: every file of the run's working directory with its size
// and time, a download and a delete button for each, and uploads.
//
// Names and sizes come from the worker's list and go into the table as
// text only.  保存 hands over the bytes the worker read, untouched (CP932
// texts; Locked.dat still scrambled).  A text file (the play log, a memory
// file: any *.txt) can also be saved as UTF-8, for a player whose editor
// does not read Shift-JIS: decoded by the decoder the transcript uses, the
// browser's TextDecoder('shift_jis'), which knows CP932's NEC and IBM
// extensions (Ⅰ, ①, 髙); bytes that decode to nothing become U+FFFD.  Its
// name says so (M1.txt becomes M1-utf8.txt), so that the two never take
// each other's place.  Locked.dat is not text, and has no such button.
//
// Tested by front/web/test/web.test.mjs.

// The largest file the page takes; worker.js holds the same limit.
export const kUploadLimit = 16 * 1024 * 1024;

function sizeText(bytes) {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1024 / 1024).toFixed(1)} MB`;
}

function timeText(ms) {
  const d = new Date(ms);
  const two = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}\n` +
    `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

// What the UTF-8 copy of the text file `name` is called, or null for a
// file that is not text.
export function utf8Name(name) {
  return /\.txt$/i.test(name) ? name.slice(0, -4) + '-utf8' + name.slice(-4) : null;
}

function button(text, label, onClick) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = text;
  b.setAttribute('aria-label', label);
  b.addEventListener('click', onClick);
  return b;
}

export class FilesPanel {
  // `send` posts a request to the worker; `notice` shows a message.  The
  // table is drawn while `panel` (a details element) is open.
  constructor({panel, body, count, upload, send, notice}) {
    this.panel = panel;
    this.body = body;
    this.count = count;
    this.send = send;
    this.notice = notice;
    this.files = [];
    this.names = new Set();
    panel.addEventListener('toggle', () => this.draw());
    upload.addEventListener('change', () => {
      const files = Array.from(upload.files);
      upload.value = '';
      this.upload(files);
    });
  }

  show(files) {
    this.files = files;
    this.names = new Set(files.map((f) => f.name));
    this.count.textContent = `(${files.length})`;
    this.draw();
  }

  draw() {
    if (!this.panel.open) return;
    const rows = this.files.map((f) => {
      const row = document.createElement('tr');
      const cells = [f.name, sizeText(f.size), timeText(f.mtime)].map((text) => {
        const cell = document.createElement('td');
        cell.textContent = text;
        return cell;
      });
      cells[1].className = 'size';
      cells[1].title = `${f.size} バイト`;
      cells[2].className = 'time';
      const actions = document.createElement('td');
      actions.className = 'actions';
      // The saves stay together on one line; 削除 goes below when narrow.
      const saves = document.createElement('span');
      saves.className = 'saves';
      saves.append(
        button('保存', `${f.name} を保存`, () => this.send({type: 'download', name: f.name})));
      if (utf8Name(f.name) !== null) {
        saves.append(button('保存 UTF-8', `${f.name} を UTF-8 で保存`,
          () => this.send({type: 'download', name: f.name, utf8: true})));
      }
      actions.append(saves, ' ',
        button('削除', `${f.name} を削除`, () => {
          if (confirm(`${f.name} を削除しますか？`)) this.send({type: 'delete', name: f.name});
        }));
      row.append(...cells, actions);
      return row;
    });
    this.body.replaceChildren(...rows);
  }

  // A download from the worker: the bytes as they are, or as UTF-8 text
  // when `utf8` was asked for.
  save(name, bytes, utf8) {
    const textName = utf8 ? utf8Name(name) : null;
    const blob = textName !== null ?
      new Blob([new TextDecoder('shift_jis').decode(bytes)], {type: 'text/plain;charset=utf-8'}) :
      new Blob([bytes], {type: 'application/octet-stream'});
    const url = URL.createObjectURL(blob);
    const link = document.createElement('a');
    link.href = url;
    link.download = textName ?? name;
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  async upload(files) {
    for (const file of files) {
      if (file.size > kUploadLimit) {
        this.notice(`「${file.name}」は ${sizeText(file.size)} あり、読み込める大きさ` +
          `（${sizeText(kUploadLimit)}）を超えています。何も変えていません。`);
        continue;
      }
      if (this.names.has(file.name) &&
          !confirm(`${file.name} はもうあります。置き換えますか？`)) {
        continue;
      }
      let bytes;
      try {
        bytes = new Uint8Array(await file.arrayBuffer());
      } catch (e) {
        this.notice(`「${file.name}」を読めませんでした。何も変えていません。`);
        continue;
      }
      this.send({type: 'upload', name: file.name, bytes}, [bytes.buffer]);
    }
  }
}
