// Tested by report_test.cc.
#include "front/odds/report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "front/odds/utf8_text.h"
#include "front/odds/wording.h"

namespace nuruka {
namespace {

using Row = std::vector<std::string>;

constexpr char kNone[] = "-";
constexpr int kGap = 2;  // blanks between two columns

// The rows as a table, each column as wide as its widest cell: numbers
// right-aligned, and the first column left-aligned when it holds labels.
std::string Grid(const std::vector<Row>& rows, bool labels) {
  std::vector<int> widths;
  for (const Row& row : rows) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) {
      widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
  }
  std::string text;
  for (const Row& row : rows) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      if (c > 0) line += std::string(kGap, ' ');
      line += c == 0 && labels ? PadRight(row[c], widths[c])
                               : PadLeft(row[c], widths[c]);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line + "\n";
  }
  return text;
}

bool IsRating(const OddsColumn& column) {
  return column.odds.kind == LineOdds::Kind::kRating;
}

bool HasCriticals(const LineOdds& odds) {
  return odds.criticals.size() > 1 || odds.cut > 0;
}

// tail[k]: the chance of k criticals or more (the cut counts as more).
std::vector<double> CriticalTail(const LineOdds& odds) {
  std::vector<double> tail(odds.criticals.size() + 1, odds.cut);
  for (std::size_t k = odds.criticals.size(); k > 0; --k) {
    tail[k - 1] = tail[k] + odds.criticals[k - 1];
  }
  return tail;
}

// The rows of criticals: as many as it takes for what is left of every line
// to be below 0.0001%, but at most kMostCriticalRows.
int CriticalRows(const std::vector<OddsColumn>& columns) {
  int rows = 0;
  for (const OddsColumn& column : columns) {
    if (!IsRating(column) || !HasCriticals(column.odds)) continue;
    const std::vector<double> tail = CriticalTail(column.odds);
    int k = 1;
    while (k < static_cast<int>(tail.size()) && tail[static_cast<std::size_t>(k)] >= 1e-6) {
      ++k;
    }
    rows = std::max(rows, k + 1);
  }
  return std::min(rows, kMostCriticalRows);
}

std::string Summary(const std::vector<OddsColumn>& columns) {
  std::vector<Row> rows;
  Row head{""};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    head.push_back(Format("[%zu]", i + 1));
  }
  rows.push_back(head);
  Row mean{"期待値"};
  Row deviation{"標準偏差"};
  Row failure{"自動失敗"};
  Row mean_criticals{"クリティカル回数の期待値"};
  for (const OddsColumn& column : columns) {
    mean.push_back(Format("%.2f", column.odds.mean));
    deviation.push_back(Format("%.2f", column.odds.deviation));
    failure.push_back(IsRating(column) ? Percent(column.odds.automatic_failure)
                                       : kNone);
    mean_criticals.push_back(
        IsRating(column) ? Format("%.2f", column.odds.mean_criticals) : kNone);
  }
  rows.push_back(mean);
  rows.push_back(deviation);
  rows.push_back(failure);
  const int critical_rows = CriticalRows(columns);
  if (critical_rows > 0) rows.push_back(mean_criticals);
  for (int k = 0; k < critical_rows; ++k) {
    const bool last = k + 1 == critical_rows;
    Row row{Format(last ? "クリティカル %d回以上" : "クリティカル %d回", k)};
    for (const OddsColumn& column : columns) {
      if (!IsRating(column)) {
        row.push_back(kNone);
        continue;
      }
      const std::vector<double>& criticals = column.odds.criticals;
      const std::size_t n = static_cast<std::size_t>(k);
      if (last) {
        const std::vector<double> tail = CriticalTail(column.odds);
        row.push_back(Percent(n < tail.size() ? tail[n] : column.odds.cut));
      } else {
        // Past the cut a count is at most as likely as the cut.
        row.push_back(Percent(n < criticals.size() ? criticals[n]
                                                   : column.odds.cut));
      }
    }
    rows.push_back(row);
  }
  return Grid(rows, true);
}

std::string Totals(const std::vector<OddsColumn>& columns) {
  std::vector<int32_t> totals;
  for (const OddsColumn& column : columns) {
    for (const TotalOdds& t : column.odds.totals) totals.push_back(t.total);
  }
  std::sort(totals.begin(), totals.end());
  totals.erase(std::unique(totals.begin(), totals.end()), totals.end());

  std::vector<Row> rows;
  Row head{"合計"};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    head.push_back(Format("[%zu]ちょうど", i + 1));
    head.push_back(Format("[%zu]以上", i + 1));
  }
  rows.push_back(head);
  std::vector<std::size_t> next(columns.size(), 0);
  for (const int32_t total : totals) {
    Row row{Format("%d", total)};
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::vector<TotalOdds>& own = columns[i].odds.totals;
      std::size_t& at = next[i];
      if (at < own.size() && own[at].total == total) {
        row.push_back(Percent(own[at].equal));
        row.push_back(Percent(own[at].at_least));
        ++at;
      } else {
        row.push_back(kNone);
        row.push_back(Percent(at < own.size() ? own[at].at_least : 0.0));
      }
    }
    rows.push_back(row);
  }
  return Grid(rows, false);
}

}  // namespace

std::string OddsReport(const std::vector<OddsColumn>& columns) {
  std::string text = std::string(kPlainDiceNote) + "\n\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const OddsColumn& column = columns[i];
    text += Format("[%zu] ", i + 1) + SafeText(column.line) + "\n";
    text += "    " + DescribeLine(column.odds) + "\n";
    const std::string cut = CutNote(column.odds);
    if (!cut.empty()) text += "    " + cut + "\n";
  }
  text += "\n" + Summary(columns) + "\n" + Totals(columns);
  return text;
}

std::string OddsTsv(const std::vector<OddsColumn>& columns) {
  std::string text = "line\ttotal\tequal\tat_least\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    for (const TotalOdds& t : columns[i].odds.totals) {
      text += Format("%zu\t%d\t%.17g\t%.17g\n", i + 1, t.total, t.equal,
                     t.at_least);
    }
  }
  return text;
}

}  // namespace nuruka
