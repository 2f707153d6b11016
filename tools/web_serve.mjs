// A plain static file server for nuruka's page: serves the files of one
// folder on 127.0.0.1, read-only, with no listing and nothing outside the
// folder.  tools/web.sh serve runs it; the page's tests and benchmark start
// it themselves (front/web/test/).
//
//   node tools/web_serve.mjs FOLDER [PORT]    (PORT 0 or none: any free port)
//
// Prints the page's address once it listens.
import {createReadStream} from 'node:fs';
import {stat} from 'node:fs/promises';
import {createServer} from 'node:http';
import {extname, join, normalize, resolve, sep} from 'node:path';
import {pathToFileURL} from 'node:url';

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.json': 'application/json',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

// Starts serving `folder`; resolves to {server, url} once it listens.
export function serve(folder, port = 0) {
  const root = resolve(folder);
  const server = createServer(async (request, response) => {
    const fail = (code) => {
      response.writeHead(code, {'content-type': 'text/plain'});
      response.end(`${code}\n`);
    };
    if (request.method !== 'GET' && request.method !== 'HEAD') return fail(405);
    let path;
    try {
      path = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    } catch (e) {
      return fail(400);
    }
    if (path.endsWith('/')) path += 'index.html';
    const file = normalize(join(root, path));
    if (file !== root && !file.startsWith(root + sep)) return fail(404);
    let info;
    try {
      info = await stat(file);
    } catch (e) {
      return fail(404);
    }
    if (!info.isFile()) return fail(404);
    response.writeHead(200, {
      'content-type': kTypes[extname(file)] || 'application/octet-stream',
      'content-length': info.size,
      'cache-control': 'no-cache',
    });
    if (request.method === 'HEAD') return response.end();
    createReadStream(file).pipe(response);
  });
  return new Promise((done, failed) => {
    server.once('error', failed);
    server.listen(port, '127.0.0.1', () => {
      done({server, url: `http://127.0.0.1:${server.address().port}/`});
    });
  });
}

if (import.meta.url === pathToFileURL(process.argv[1]).href) {
  const [folder, port] = process.argv.slice(2);
  if (!folder) {
    console.error('usage: node tools/web_serve.mjs FOLDER [PORT]');
    process.exit(2);
  }
  const {url} = await serve(folder, Number(port || 0));
  console.log(`nuruka: serving ${resolve(folder)} at ${url} (Ctrl+C stops)`);
}
