// The room server's refusals (doc/table-api.md, "Errors") in a player's
// words; the page shows the code beside them.
//
// Tested by front/web/test/room.test.mjs.

const kWords = {
  rate_limited: '行を送るのが速すぎます。少し待ってから送ってください。',
  too_much_work: 'ダイスが多すぎるので、この行は振りませんでした。',
  files_full: 'ファイルがいっぱい（16 MB）になったので、もう行を送れません。',
  bad_line: 'この行は送れません（Shift-JIS にない文字を含むか、長すぎます）。',
  room_closed: 'この部屋は閉じられています。読むだけです。',
  store_failed: 'サーバーが記録できなかったので、何もしませんでした。もう一度送ってください。',
  run_busy: 'あなたのダイスは別のサーバーで使われていたので、何もしませんでした。もう一度送ってください。',
  not_game_master: 'ゲームマスターだけができることです。',
  no_such_room: 'この部屋はありません。',
  no_such_member: 'そのメンバーはいません。',
  no_such_event: 'その行はありません。',
  no_such_file: 'そのファイルはありません。',
  too_many_rooms: 'サーバーの部屋がいっぱいで、作れませんでした。',
  too_many_members: 'この部屋は満員です。',
  bad_name: '名前は 1 〜 64 バイトにしてください。',
  bad_client_seed: 'クライアントシードは 1 〜 64 バイトで、制御文字のないものにしてください。',
  bad_token: 'この部屋に入れません（外されたか、リンクが古くなっています）。',
  bad_origin: 'このページからは部屋に入れません。',
  too_large: 'サーバーが受け取れる大きさを超えています。',
};

// The words for `error`, the server's error body ({code, message}; null or
// anything else for an answer that is none).
export function errorWords(error) {
  return error && Object.hasOwn(kWords, error.code) ? kWords[error.code] : 'サーバーが断りました。';
}

// Tells `notice(text, code)` of the refusal `error` (as errorWords takes it).
export function noticeRefusal(notice, error) {
  notice(errorWords(error), error && typeof error.code === 'string' ? error.code : undefined);
}
