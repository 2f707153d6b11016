// The read-back of typed lines: the words every front end shows before a
// line is sent.  Lines are CP932 bytes (Japanese as escapes, the text in a
// comment); the read-back is UTF-8.
#include "reading/read_back.h"

#include <gtest/gtest.h>

#include <string>

namespace nuruka {
namespace {

using Known = LineState::Known;

// A run at its start: scrambled log off, no Locked.dat, no line before.
LineState Fresh() {
  LineState state;
  state.scrambled_log = Known::kNo;
  state.locked_dat = Known::kNo;
  return state;
}

TEST(ReadBackTest, LinesAsAPlayerTypesThem) {
  static const struct {
    const char* line;
    bool warn;
    const char* text;
  } kCases[] = {
      // Ordinary lines: a quiet read-back.
      {"2d6+3", false, "2d6 + 3 を振ります"},
      {"2 d 6", false, "2d6 を振ります"},
      {"d", false, "2d6 を振ります"},
      {"10-2", false, "10 - 2 を計算します"},
      {"20c10+2d6", false, "20c10（8） + 2d6 を振ります"},
      {"r20@10c2+3", false,
       "レーティング 20、クリティカル値 10、1回目の出目に +2（12 まで）、修正 "
       "+3 で振ります"},
      {"e", false, "終了します"},
      {"end", false, "終了します"},
      {"E", false, "終了します"},
      {"l", false, "ラックストックを切り替えます"},
      {"c20d7", false, "レーティング表を引きます（レーティング 20、出目 7）"},
      {"g3", false, "成長を 3 回振ります"},
      {"set m3", false, "M3.txt への記録を始めます（end で始まる行で終わります）"},
      {"make hu17", false, "キャラクターを作ります（種族コード「hu17」）"},
      // Chat-dice habits: what nuruka really does, and why.
      {"2d6>=7", true, "2d67 を振ります（「>=」は読みません）"},
      {"2d6+3>=10", true, "2d6 + 310 を振ります（「>=」は読みません）"},
      {"r20@10>=12", true,
       "レーティング 20、クリティカルなし、修正 +0 で振ります（「>=」は読みません）"},
      {"3d6 x3", true, "3d63 を振ります（「x」は読みません）"},
      // The c makes the dice a rating term: rating 2, roll 0.
      {"2d6 #attack", true,
       "2c0（表の外: 0） を振ります（「#attack」の c を読みます）"},
      {"2d6+3 damage", true,
       "2d6 + 3d6 を振ります（「damage」の d を読みます）"},
      // Lines that end the run without looking like it.
      {"exit", true, "終了します（「exit」の e を読みます。e で始まる行はすべて終了です）"},
      {"el15", true, "終了します（「el15」の e を読みます。e で始まる行はすべて終了です）"},
      {"lr", true, "Locked.dat がないので終了します"},
      // Commands that take only their first letters.
      {"list", true, "ラックストックを切り替えます（「list」の l を読みます）"},
      {"on", true, "ラズモのモードを解除します（「on」の o を読みます）"},
      {"g3x", true, "成長を 3 回振ります（「x」は読みません）"},
      // Upper case is another letter.
      {"2D6", true, "26 を計算します（「D」は読みません。大文字は小文字と別の文字です）"},
      {"R20", true,
       "何もしません（「R」で始まる行は式として読みません。大文字は小文字と別の文字です）"},
      {" 2d6", true, "何もしません（行頭の空白で始まる行は式として読みません）"},
      // Japanese in a line is skipped, a byte at a time: "2d6 攻撃".
      {"2d6 \x8D\x55\x8C\x82", true, "2d6 を振ります（「\xEF\xBF\xBDU\xEF\xBF\xBD\xEF\xBF\xBD」は読みません）"},
      // Numbers that name nothing.
      {"ldc50", true, "何もしません（ldc の後の数が 101 未満です）"},
      {"c20", true,
       "[エラー] を出します（c の後に「レーティングd出目」がありません）"},
      {"m", true,
       "「メモリーデータが見つかりません」と出します（m の後に数がありません）"},
  };
  for (const auto& c : kCases) {
    const ReadBack got = ReadLineBack(c.line, Fresh());
    EXPECT_EQ(c.text, got.text) << c.line;
    EXPECT_EQ(c.warn, got.warn) << c.line;
  }
}

TEST(ReadBackTest, TheStateOfTheRunChangesWhatALineDoes) {
  LineState state = Fresh();
  state.locked_dat = Known::kYes;
  EXPECT_EQ("Locked.dat の暗号化ログを表示します", ReadLineBack("lr", state).text);
  EXPECT_FALSE(ReadLineBack("lr", state).ends_run);

  state.scrambled_log = Known::kYes;
  EXPECT_EQ("ラックストックを切り替えます", ReadLineBack("lr", state).text);

  // Not knowing the scrambled log, a front end says both.
  state.scrambled_log = Known::kUnknown;
  EXPECT_EQ(
      "Locked.dat の暗号化ログを表示します（co の後ならラックストックを切り替えます）",
      ReadLineBack("lr", state).text);

  state = Fresh();
  state.previous = "2d6\n";
  EXPECT_EQ("空行は前の行「2d6」を繰り返します: 2d6 を振ります",
            ReadLineBack("", state).text);
  EXPECT_EQ("0 を出します（空の式）", ReadLineBack("", Fresh()).text);

  state = Fresh();
  state.recording = true;
  state.recording_num = 3;
  EXPECT_EQ("M3.txt に記録します（今は実行しません）",
            ReadLineBack("exit", state).text);
  EXPECT_EQ("記録を終えて M3.txt に書き込みます", ReadLineBack("end", state).text);
}

TEST(ReadBackTest, QuotesThroughTheFrontEndsDecoder) {
  const auto decode = [](std::string_view bytes) {
    return bytes == "\x8D\x55\x8C\x82" ? std::string("攻撃") : std::string(bytes);
  };
  EXPECT_EQ("2d6 を振ります（「攻撃」は読みません）",
            ReadLineBack("2d6 \x8D\x55\x8C\x82", Fresh(), decode).text);
}

TEST(ReadBackTest, ALongLineRunsAsSeveral) {
  const std::string line = "2d6" + std::string(300, ' ');
  const ReadBack got = ReadLineBack(line, Fresh());
  EXPECT_TRUE(got.warn);
  EXPECT_EQ("2d6 を振ります（255 バイトを超える分は次の行として実行します）",
            got.text);
}

}  // namespace
}  // namespace nuruka
