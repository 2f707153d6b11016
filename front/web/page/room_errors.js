// The room server's refusals (doc/table-api.md, "Errors") in a player's
// words; the page shows the code beside them.
//
// A refusal may carry the bound that applies as a number: `limit` (the
// bytes of a name, the lines a member may send in a while, the members of
// a room...), and for the rate limit `retry_after`, the seconds until the
// server takes lines again.  The server's bounds are its own to set, so the
// page knows none of them: the words give a number only when the refusal
// carries it, and say the same without one when it does not.
//
// Every code the server sends has words here: table/page_error_words_test.cc
// reads this file and fails for a code of the server's that it lacks.
//
// Tested by front/web/test/room_errors.test.mjs.

// The number in `value`, or null when there is none to say.
function numberIn(value) {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : null;
}

function count(n) {
  return n.toLocaleString('ja-JP');
}

// A size, in the largest unit that holds it whole: "16 MB", "16 KB", "64
// バイト".
function size(n) {
  for (const [unit, bytes] of [['MB', 1024 * 1024], ['KB', 1024]]) {
    if (n >= bytes && n % bytes === 0) return `${count(n / bytes)} ${unit}`;
  }
  return `${count(n)} バイト`;
}

// `text` and the particle after it, spaced as the page spaces them: "16 MB
// まで", "64 バイトまで".
function followedBy(text, particle) {
  return /[A-Za-z]$/.test(text) ? `${text} ${particle}` : text + particle;
}

// Each code's words, given {limit, wait} (numbers, or null when the
// refusal has none).
const kWords = {
  rate_limited: ({limit, wait}) => '行を送るのが速すぎます' +
    (limit === null ? '' : `（続けて送れるのは ${count(limit)} 行まで）`) + '。' +
    (wait === null ? '少し' : `${count(wait)} 秒`) + '待ってから送ってください。',
  too_much_work: ({limit}) => 'ダイスが多すぎるので、この行は振りませんでした' +
    (limit === null ? '' : `（1 行で振れるのは約 ${count(limit)} 個まで）`) + '。',
  files_full: ({limit}) => 'ファイルがいっぱい' +
    (limit === null ? '' : `（${size(limit)}）`) + 'になったので、もう行を送れません。',
  bad_line: ({limit}) => 'この行は送れません（Shift-JIS にない文字を含むか、' +
    (limit === null ? '長すぎます' : `${followedBy(size(limit), 'を')}超えています`) + '）。',
  room_closed: () => 'この部屋は閉じられています。読むだけです。',
  store_failed: () => 'サーバーが記録できなかったので、何もしませんでした。もう一度送ってください。',
  run_busy: () => 'あなたのダイスは別のサーバーで使われていたので、何もしませんでした。もう一度送ってください。',
  not_game_master: () => 'ゲームマスターだけができることです。',
  no_such_room: () => 'この部屋はありません。',
  no_such_member: () => 'そのメンバーはいません。',
  no_such_event: () => 'その行はありません。',
  no_such_file: () => 'そのファイルはありません。',
  too_many_rooms: ({limit}) => 'サーバーの部屋がいっぱい' +
    (limit === null ? '' : `（${count(limit)} 部屋）`) + 'で、作れませんでした。',
  too_many_members: ({limit}) => 'この部屋は満員です' +
    (limit === null ? '' : `（${count(limit)} 人）`) + '。',
  bad_name: ({limit}) => (limit === null ?
    '名前は空にせず、長すぎないようにしてください。' :
    `名前は 1 〜 ${count(limit)} バイトにしてください。`),
  bad_client_seed: ({limit}) => 'クライアントシードは' +
    (limit === null ? '空にせず、長すぎない' : ` 1 〜 ${count(limit)} バイトで、`) +
    '制御文字のないものにしてください。',
  bad_token: () => 'この部屋に入れません（外されたか、リンクが古くなっています）。',
  bad_origin: () => 'このページからは部屋に入れません。',
  too_large: ({limit}) => 'サーバーが受け取れる大きさ' +
    (limit === null ? '' : `（${size(limit)}）`) + 'を超えています。',
  busy: ({limit}) => 'サーバーが混み合っています' +
    (limit === null ? '' : `（接続が ${count(limit)} に達しました）`) +
    '。しばらくしてから、もう一度試してください。',
  hello_timeout: () => 'サーバーへの接続が時間切れになりました。',
  // What only a page out of step with its server would meet.
  bad_json: () => 'サーバーがこのページの送ったものを読めませんでした。ページを再読み込みしてください。',
  bad_message: () => 'サーバーがこのページの送ったものを受け付けませんでした。ページを再読み込みしてください。',
  bad_path: () => 'サーバーにそのアドレスはありません。',
  not_found: () => 'サーバーにそのアドレスはありません。',
  bad_method: () => 'サーバーはその操作を受け付けません。',
};

// The words for `error`, the server's error body ({code, limit,
// retry_after}; null or anything else for an answer that is none).
export function errorWords(error) {
  const words = error && Object.hasOwn(kWords, error.code) ? kWords[error.code] : null;
  if (words === null) return 'サーバーが断りました。';
  const wait = numberIn(error.retry_after);
  return words({
    limit: numberIn(error.limit),
    wait: wait === null ? null : Math.max(1, Math.ceil(wait)),  // whole seconds
  });
}

// Tells `notice(text, code)` of the refusal `error` (as errorWords takes it).
export function noticeRefusal(notice, error) {
  notice(errorWords(error), error && typeof error.code === 'string' ? error.code : undefined);
}

// The codes that have words of their own.
export function wordedCodes() {
  return Object.keys(kWords);
}
