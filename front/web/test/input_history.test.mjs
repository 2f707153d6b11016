// The input line's history (front/web/page/input_history.js), in node:
// what it keeps of the lines sent, and how far back it goes.  The walk
// with the keys in the page is web.test.mjs's.
import assert from 'node:assert/strict';
import {test} from 'node:test';

import {InputHistory} from '../page/input_history.js';

// Every line from the newest back, as ↑ gives them.
function walkBack(history, current = '') {
  const lines = [];
  for (let text = history.back(current); text !== null; text = history.back(current)) {
    lines.push(text);
  }
  return lines;
}

test('keeps the lines sent, not empty ones nor a line that repeats the one before', () => {
  const history = new InputHistory();
  history.remember(['2d6', '', '2d6', 'g2']);
  history.remember(['g2', '2d6']);
  assert.deepEqual(walkBack(history, 'draft'), ['2d6', 'g2', '2d6']);
  assert.deepEqual([history.forward(), history.forward(), history.forward(), history.forward()],
    ['g2', '2d6', 'draft', null]);
});

test('the newest lines only, however they came', () => {
  const history = new InputHistory(3);
  history.remember(['a', 'b']);
  history.remember(['c', 'd']);
  assert.deepEqual(walkBack(history), ['d', 'c', 'b']);
  history.remember(['1', '2', '3', '4', '5']);  // a pasted script longer than all of it
  assert.deepEqual(walkBack(history), ['5', '4', '3']);
});
