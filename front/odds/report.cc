// Tested by report_test.cc.
#include "front/odds/report.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "front/odds/odds_at.h"
#include "front/odds/utf8_text.h"
#include "front/odds/wording.h"
#include "text/utf8.h"
#include "rules/odds/distribution.h"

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

std::string Totals(const std::vector<OddsColumn>& columns, bool all_totals) {
  std::vector<Row> rows;
  Row head{"合計"};
  for (std::size_t i = 0; i < columns.size(); ++i) {
    head.push_back(Format("[%zu]ちょうど", i + 1));
    head.push_back(Format("[%zu]以上", i + 1));
  }
  rows.push_back(head);
  for (const TotalsRow& numbers : TotalsRows(columns, all_totals)) {
    Row row{Format(numbers.kind == TotalsRow::Kind::kAtMost    ? "%d以下"
                   : numbers.kind == TotalsRow::Kind::kAtLeast ? "%d以上"
                                                               : "%d",
                   numbers.total)};
    for (const TotalsRow::Cell& cell : numbers.cells) {
      row.push_back(cell.shown ? Percent(cell.equal) : kNone);
      row.push_back(Percent(cell.at_least));
    }
    rows.push_back(row);
  }
  return Grid(rows, false);
}

}  // namespace

std::vector<TotalsRow> TotalsRows(const std::vector<OddsColumn>& columns,
                                  bool all_totals) {
  std::vector<int32_t> totals;
  for (const OddsColumn& column : columns) {
    for (const TotalOdds& t : column.odds.totals) totals.push_back(t.total);
  }
  std::sort(totals.begin(), totals.end());
  totals.erase(std::unique(totals.begin(), totals.end()), totals.end());

  // The rows listed one by one are totals[from, to): from the first to the
  // last total that some line shows with kFoldedTail or more; all of them
  // when no line does (1d20000), or with all_totals.
  std::vector<bool> likely(totals.size(), false);
  for (const OddsColumn& column : columns) {
    std::size_t i = 0;
    for (const TotalOdds& t : column.odds.totals) {
      while (totals[i] < t.total) ++i;
      if (t.equal >= kFoldedTail) likely[i] = true;
    }
  }
  std::size_t from = 0;
  std::size_t to = totals.size();
  if (!all_totals &&
      std::find(likely.begin(), likely.end(), true) != likely.end()) {
    while (!likely[from]) ++from;
    while (!likely[to - 1]) --to;
  }
  // Folding a single row would only hide a total behind a bound.
  if (from == 1) from = 0;
  if (to + 1 == totals.size()) to = totals.size();

  // Each row's totals are totals[begin, end).
  const auto row_of = [&](TotalsRow::Kind kind, int32_t shown,
                          std::size_t begin, std::size_t end) {
    TotalsRow row;
    row.kind = kind;
    row.total = shown;
    for (const OddsColumn& column : columns) {
      const std::vector<TotalOdds>& own = column.odds.totals;
      auto at = std::lower_bound(
          own.begin(), own.end(), totals[begin],
          [](const TotalOdds& t, int32_t value) { return t.total < value; });
      TotalsRow::Cell cell;
      cell.at_least = at == own.end() ? 0.0 : at->at_least;
      ChanceSum sum;
      for (; at != own.end() && at->total <= totals[end - 1]; ++at) {
        sum.Add(at->equal);
        cell.shown = true;
      }
      cell.equal = sum.value();
      row.cells.push_back(cell);
    }
    return row;
  };
  std::vector<TotalsRow> rows;
  if (from > 0) {
    rows.push_back(row_of(TotalsRow::Kind::kAtMost, totals[from - 1], 0, from));
  }
  for (std::size_t i = from; i < to; ++i) {
    rows.push_back(row_of(TotalsRow::Kind::kOne, totals[i], i, i + 1));
  }
  if (to < totals.size()) {
    rows.push_back(
        row_of(TotalsRow::Kind::kAtLeast, totals[to], to, totals.size()));
  }
  return rows;
}

std::string OddsReport(const std::vector<OddsColumn>& columns,
                       const ReportOptions& options) {
  std::string text = std::string(kPlainDiceNote) + "\n\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const OddsColumn& column = columns[i];
    text += Format("[%zu] ", i + 1) + SafeText(column.line) + "\n";
    text += "    " + DescribeLine(column.odds) + "\n";
    const std::string warning = ReadBackWarning(FoldFullWidth(column.line));
    if (!warning.empty()) text += "    " + warning + "\n";
    const std::string cut = CutNote(column.odds);
    if (!cut.empty()) text += "    " + cut + "\n";
    if (options.target) {
      text += "    " + ChancesAtText(OddsAt(column.odds, *options.target)) +
              "\n";
    }
  }
  text += "\n" + Summary(columns) + "\n" +
          Totals(columns, options.all_totals);
  return text;
}

std::string OddsTsv(const std::vector<OddsColumn>& columns,
                    std::optional<int32_t> target) {
  std::string text = "line\ttotal\tequal\tat_least\n";
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (target) {
      const ChancesAt at = OddsAt(columns[i].odds, *target);
      text += Format("%zu\t%d\t%.17g\t%.17g\n", i + 1, at.total, at.equal,
                     at.at_least);
      continue;
    }
    for (const TotalOdds& t : columns[i].odds.totals) {
      text += Format("%zu\t%d\t%.17g\t%.17g\n", i + 1, t.total, t.equal,
                     t.at_least);
    }
  }
  return text;
}

}  // namespace nuruka
