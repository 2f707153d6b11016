// The files panel: every file of the run's working directory with its size
// and time, a download and a delete button for each, and uploads.
//
// Names and sizes come from the worker's list and go into the table as
// text only.  Downloads hand over the bytes the worker read, untouched
// (CP932 texts; Locked.dat still scrambled).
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
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ` +
    `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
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
      const actions = document.createElement('td');
      actions.className = 'actions';
      actions.append(
        button('保存', `${f.name} を保存`, () => this.send({type: 'download', name: f.name})),
        button('削除', `${f.name} を削除`, () => {
          if (confirm(`${f.name} を削除しますか？`)) this.send({type: 'delete', name: f.name});
        }));
      row.append(...cells, actions);
      return row;
    });
    this.body.replaceChildren(...rows);
  }

  // A download from the worker: the bytes as they are.
  save(name, bytes) {
    const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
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
