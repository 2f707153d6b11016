// Tested by verify_test.cc.
#include "verify/replay.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "fair/chain.h"
#include "fair/fair.h"
#include "fair/keyed_run.h"
#include "fair/shown_output.h"
#include "text/typed_line.h"
#include "verify/byte_difference.h"
#include "verify/problems.h"

namespace nuruka {
namespace {

// The stamp that named a play log: the export says what the server named
// it, not the server's time zone.
std::string StampOf(const std::string& play_log) {
  // Only a trailing ".txt" is cut: "run.txt" gives "run", and a name without it is returned whole.
  constexpr std::string_view kSuffix = ".txt";
  if (play_log.size() >= kSuffix.size() &&
      play_log.compare(play_log.size() - kSuffix.size(), kSuffix.size(),
                       kSuffix) == 0) {
    return play_log.substr(0, play_log.size() - kSuffix.size());
  }
  return play_log;
}

fair::KeyedRun::Seed SeedOf(const fair::ExportSeed& seed) {
  fair::ServerSeed server_seed;
  // The hex is not rechecked here: the run checks have already found each server seed 64 hex
  // digits, so the key is built from both seeds as given.
  fair::FromHex(seed.server_seed, &server_seed);
  return {fair::KeyFromSeeds(server_seed, seed.client_seed), seed.from_line,
          seed.one_line};
}

}  // namespace

std::optional<Problem> Replay(const fair::Export& x, const ExportIndex& index,
                              const fair::ExportRun& run,
                              const std::vector<std::size_t>& keying,
                              std::size_t end, std::size_t* lines_checked) {
  // The keyed run takes seeds in the order of their lines, and a seed of
  // the run's stream before a seed of one line at the same line: the
  // stream it keys is the one the line after rolls on.
  std::vector<std::size_t> order = keying;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     const fair::ExportSeed& sa = run.seeds[a];
                     const fair::ExportSeed& sb = run.seeds[b];
                     if (sa.from_line != sb.from_line) {
                       return sa.from_line < sb.from_line;
                     }
                     return !sa.one_line && sb.one_line;
                   });
  std::vector<fair::KeyedRun::Seed> seeds;
  for (std::size_t k : order) seeds.push_back(SeedOf(run.seeds[k]));
  fair::KeyedRun::Step start;
  fair::KeyedRun replay(run.start_time, StampOf(run.play_log),
                        run.files_at_start, seeds, &start);
  // The start is compared before any line; its problem goes to the run's run_start event, which
  // the run checks found to be there.
  if (start.output != run.start_output) {
    return Differ(index.run_starts.at(run.id).front(), "the run's start",
                  run.start_output, start.output, true);
  }
  std::unique_ptr<TypedLineEncoder> encoder = TypedLineEncoder::Create();
  for (std::size_t i = 0; i < end; ++i) {
    const fair::ExportLine& line = run.lines[i];
    const fair::ChainEvent& event = *index.Event(line.seq);
    std::string typed;
    std::string why;
    // A missing encoder counts as a mismatch. The event's UTF-8 line, encoded and given a newline,
    // must equal the bytes fed; both sides are shown as UTF-8, so the difference is cut as UTF-8.
    if (encoder == nullptr || !encoder->Encode(event.line, &typed, &why) ||
        typed + "\n" != line.line) {
      return Differ(line.seq, "the line shown", event.line,
                    Cp932ToUtf8(line.line), false);
    }
    // Lines are fed in order, so each output depends on every line before it.
    const std::string output = replay.Feed(line.line).output;
    if (output != line.output) {
      return Differ(line.seq, "the output", line.output, output, true);
    }
    bool cut = false;
    const std::string shown =
        fair::ShownOutput(output, static_cast<std::size_t>(x.output_cap), &cut);
    if (event.output != shown) {
      return Differ(line.seq, "the output shown", event.output, shown, false);
    }
    if (event.output_cut != cut) {
      return At(line.seq, cut ? "the output shown is cut but not marked so "
                                "(output_cut)"
                              : "the output shown is marked cut "
                                "(output_cut) but is whole");
    }
    // Counted only once all four comparisons pass; the count is added to, never reset.
    ++*lines_checked;
  }
  return std::nullopt;
}

}  // namespace nuruka
