// What the player types, as the bytes nuruka reads: code page 932
// (Shift-JIS), as on a Japanese console.
//
// The browser decodes CP932 (TextDecoder('shift_jis')) but has no encoder,
// so the encoder's table is made from the decoder, once, when first needed:
// every byte pair that decodes to one character maps that character back.
// Where several pairs decode to the same character (the NEC and IBM
// extensions repeat many), the first pair in code order wins, leaving out
// the NEC-selected IBM extensions (lead bytes ED and EE): that is the
// choice of Windows' own CP932 encoder.  Nine characters more that the
// decoder never gives have codes too (kJisForms), as the room server's and
// nuruka-utf8's encoder (text/typed_line.h) gives them: a line is taken
// here exactly when the server takes it, into the same bytes.
//
// Tested by front/web/test/cp932.test.mjs.

// Full-width ASCII forms (U+FF01 to U+FF5E) and the ideographic space
// become ASCII first, as an input method's full-width letters, digits and
// signs would be typed on a Japanese console: "ｒ２０＠１０" is "r20@10".
export function normalizeTyped(text) {
  return text.replace(/[\uFF01-\uFF5E\u3000]/g, (c) =>
    c === '\u3000' ? ' ' : String.fromCharCode(c.charCodeAt(0) - 0xFEE0));
}

// Characters that CP932's decoder never gives, with the code of the
// character that JIS X 0208 (or JIS X 0201) means by them, where the
// decoder gives a form of Microsoft's mapping: "〜" typed on a Mac is the
// wave dash that 81 60 is on a Japanese console, and "¥" the yen sign that
// 5C is.
const kJisForms = [
  ['\u00A2', 0x8191],  // ¢: the decoder's ￠
  ['\u00A3', 0x8192],  // £: ￡
  ['\u00A5', 0x5C],    // ¥
  ['\u00AC', 0x81CA],  // ¬: ￢
  ['\u2014', 0x815C],  // —: ―
  ['\u2016', 0x8161],  // ‖: ∥
  ['\u203E', 0x7E],    // ‾
  ['\u2212', 0x817C],  // −: －
  ['\u301C', 0x8160],  // 〜: ～
];

// Map from a character to its code: one byte, or two as lead << 8 | trail.
let table = null;
const ascii = new TextEncoder();  // UTF-8, which is ASCII for ASCII

function codeTable() {
  if (table !== null) return table;
  // All pairs in one decode, each followed by a newline so that a pair that
  // does not decode cannot take the next pair's bytes with it: its piece
  // then holds U+FFFD (and, when the second byte is ASCII, that byte).
  const codes = [];
  for (let lead = 0x81; lead <= 0xfc; ++lead) {
    if (lead >= 0xa0 && lead <= 0xdf) continue;  // single-byte katakana
    if (lead === 0xed || lead === 0xee) continue;  // repeated in FA to FC
    for (let trail = 0x40; trail <= 0xfc; ++trail) {
      if (trail !== 0x7f) codes.push(lead << 8 | trail);
    }
  }
  const bytes = new Uint8Array(codes.length * 3);
  codes.forEach((code, i) => {
    bytes[3 * i] = code >> 8;
    bytes[3 * i + 1] = code & 0xff;
    bytes[3 * i + 2] = 0x0a;
  });
  const pieces = new TextDecoder('shift_jis').decode(bytes).split('\n');
  table = new Map(kJisForms);
  codes.forEach((code, i) => {
    const piece = pieces[i];
    if (piece.length === 1 && piece !== '\uFFFD' && !table.has(piece)) {
      table.set(piece, code);
    }
  });
  return table;
}

// What nuruka reads for typed `text`: {text, bytes}, the text after
// normalizeTyped and its CP932 bytes; or {unencodable}, the first character
// that CP932 cannot hold.
export function encodeTyped(typed) {
  const text = normalizeTyped(typed);
  if (/^[\0-\x7f]*$/.test(text)) return {text, bytes: ascii.encode(text)};
  const out = [];
  for (const c of text) {  // by code point, pairs kept whole
    const u = c.codePointAt(0);
    if (u < 0x80) {
      out.push(u);
    } else if (u >= 0xff61 && u <= 0xff9f) {  // half-width katakana
      out.push(u - 0xff61 + 0xa1);
    } else {
      const code = codeTable().get(c);
      if (code === undefined) return {unencodable: c};
      if (code > 0xff) out.push(code >> 8);
      out.push(code & 0xff);
    }
  }
  return {text, bytes: Uint8Array.from(out)};
}
