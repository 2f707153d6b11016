// Tested through its front ends: the page's help panel
// (front/web/test/read_back.test.mjs) and nuruka --help
// (front/cli/arguments_test.cc).
#include "reading/help.h"

#include <iterator>

namespace nuruka {

const HelpRow kHelpRows[] = {
    {"2d6+3", "ダイスの式: 6 面ダイス 2 個に 3 を足す（d の前が個数、後が面数）",
     "dice expression: two six-sided dice plus 3"},
    {"20c10+2d6", "式の中のレーティング表: レーティング 20、出目 10 の値",
     "rating-table value (rating 20, roll 10) in an expression"},
    {"r20@10c2+3",
     "レーティングロール: レーティング 20、クリティカル値 10、1回目の出目 +2、修正 +3",
     "rating roll: rating 20, critical at 10, +2 on the first roll, +3"},
    {"k20@10", "振るごとにレーティングが 10 上がるレーティングロール",
     "rating roll whose rating rises by 10 after every roll"},
    {"c20d7", "レーティング表を引く: レーティング 20、出目 7",
     "look up the rating table: rating 20, roll 7"},
    {"make hu17",
     "キャラクターを作る: 種族 hu、表 1、誕生の出目 7（表と出目は省けば無作為）",
     "make a character: race hu, table 1, birth roll 7"},
    {"g3", "成長を 3 回振る", "roll growth three times"},
    {"ld1", "経歴表 1 を振る（ld1〜ld6）", "roll background table 1 (ld1 to ld6)"},
    {"ldc123", "出目 1、2、3 の経歴を出す", "show the background for dice 1, 2, 3"},
    {"l", "ラックストックを切り替える", "switch the luck stock on or off"},
    {"na", "呪われたダイスのモードにする", "cursed dice on"},
    {"n", "ラズモのモードにする", "jackpot mode (rare rolls above 12) on"},
    {"o", "ラズモのモードを解除する", "jackpot mode off"},
    {"co", "暗号化ログ Locked.dat を書き始める", "start the scrambled log Locked.dat"},
    {"lr", "Locked.dat を表示する（co の後はラックストックの切り替え）",
     "show Locked.dat (after co: the luck stock)"},
    {"set m3", "次の行から end の行まで M3.txt に記録する",
     "record the lines up to \"end\" into M3.txt"},
    {"m3", "M3.txt を再生する", "replay M3.txt"},
    {"", "空行: 前の行をもう一度", "the previous line again"},
    {"e", "終了する（E、end も）", "end the run (also E, end)"},
};
const std::size_t kHelpRowCount = std::size(kHelpRows);

const char* const kHelpSurprises[] = {
    "1 文字ずつ読み、知らない文字は飛ばします。2d6>=7 は 2d67（67 面ダイス 2 "
    "個）、3d6 x3 は 3d63 です。",
    "式の中の d と c も読みます。2d6+3 damage は d で 3d6 を足し、2d6 #attack "
    "は c でレーティング項になって [エラー] です。",
    "コマンドは最初の文字で決まります。exit も el15 も e で始まるので終了です。",
    "大文字は別の文字です。R20 は何もせず、2D6 は 26 です（E だけは e "
    "と同じく終了）。",
    "Locked.dat がないときの lr は終了します。",
    "255 バイトを超える行は、続きが次の行として実行されます。",
};
const std::size_t kHelpSurpriseCount = std::size(kHelpSurprises);

std::string JapaneseHelpText() {
  std::string text;
  for (const HelpRow& row : kHelpRows) {
    text += row.example;
    text += '\t';
    text += row.japanese;
    text += '\n';
  }
  text += '\n';
  for (const char* surprise : kHelpSurprises) {
    text += surprise;
    text += '\n';
  }
  return text;
}

std::string EnglishCommandList() {
  constexpr std::size_t kColumn = 12;
  std::string text;
  for (const HelpRow& row : kHelpRows) {
    std::string example = row.example[0] == '\0' ? "(empty)" : row.example;
    if (example.size() < kColumn) example.resize(kColumn, ' ');
    text += "  " + example + " " + row.english + "\n";
  }
  return text;
}

}  // namespace nuruka
