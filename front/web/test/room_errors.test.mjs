// The room server's refusals in the page's words
// (front/web/page/room_errors.js), in node: the bound a refusal carries is
// said, and without one the words hold no number of the page's own.  That
// every code the server sends has words is table/page_error_words_test.cc's
// check, on the server's side.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {errorWords, wordedCodes} from '../page/room_errors.js';

test('the bound a refusal carries is in its words', () => {
  const kCases = [
    [{code: 'bad_name', limit: 32}, '名前は 1 〜 32 バイトにしてください。'],
    [{code: 'files_full', limit: 16 * 1024 * 1024},
      'ファイルがいっぱい（16 MB）になったので、もう行を送れません。'],
    [{code: 'bad_line', limit: 1024},
      'この行は送れません（Shift-JIS にない文字を含むか、1 KB を超えています）。'],
    [{code: 'too_large', limit: 4000}, 'サーバーが受け取れる大きさ（4,000 バイト）を超えています。'],
    [{code: 'too_much_work', limit: 1000000},
      'ダイスが多すぎるので、この行は振りませんでした（1 行で振れるのは約 1,000,000 個まで）。'],
    // Seconds to wait, rounded up; the lines' bound and the wait each said
    // only when given.
    [{code: 'rate_limited', limit: 20, retry_after: 2.2},
      '行を送るのが速すぎます（続けて送れるのは 20 行まで）。3 秒待ってから送ってください。'],
    [{code: 'rate_limited', retry_after: 0}, '行を送るのが速すぎます。1 秒待ってから送ってください。'],
    [{code: 'rate_limited'}, '行を送るのが速すぎます。少し待ってから送ってください。'],
    // A bound that is no number is not said.
    [{code: 'too_many_members', limit: '50'}, 'この部屋は満員です。'],
    [{code: 'too_many_members', limit: -1}, 'この部屋は満員です。'],
    // No code the page knows: the words of any refusal.
    [{code: 'toString'}, 'サーバーが断りました。'],
    [{code: 'something_new', limit: 3}, 'サーバーが断りました。'],
    [null, 'サーバーが断りました。'],
  ];
  for (const [error, words] of kCases) assert.equal(errorWords(error), words, JSON.stringify(error));
});

test('without a bound, no code\'s words hold a number', () => {
  assert.ok(wordedCodes().length > 0);
  for (const code of wordedCodes()) {
    const words = errorWords({code});
    assert.notEqual(words, errorWords(null), code);
    assert.doesNotMatch(words, /[0-9０-９]/, code);
  }
});
