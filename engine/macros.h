// Memory macros: "set m<n>" records the lines typed next, up to a line that
// begins with "end", into the file M<n>.txt; "m<n>" replays such a file
// through the engine as if its lines were typed.
#ifndef NURUKA_ENGINE_MACROS_H_
#define NURUKA_ENGINE_MACROS_H_

#include <cstdint>
#include <string>
#include <string_view>

namespace nuruka {

struct Session;
enum class Flow;

// A recording in progress.  Its lines are typed ones, also when the set m
// line came from a memory file, and are kept until the recording ends: an
// existing file keeps its old content until then.
class Recording {
 public:
  bool active() const { return active_; }
  int32_t num() const { return num_; }

  void Start(int32_t num);
  // Takes a typed line.  False if it ends the recording (its first three
  // bytes are "end"); otherwise it is recorded as it is, however long, and
  // true is returned.
  bool Take(std::string_view line);
  // Ends the recording and hands over what it recorded.
  std::string Finish();

 private:
  bool active_ = false;
  int32_t num_ = 0;
  std::string text_;
};

// The memory file name for `num`, e.g. "M3.txt" or "M-2.txt".
std::string MemoryFileName(int32_t num);

// Whether `name` is exactly "M<digits>.txt": the memory files whose
// recording's leftover temporary files nuruka removes (see
// RemoveRecordingLeftovers).
bool IsMemoryFileName(std::string_view name);

// Removes what recordings killed outright (SIGKILL, a power cut) left
// behind: the temporary files of M<digits>.txt whose process is gone.
// Run at start-up and when a recording begins.
void RemoveRecordingLeftovers(Session& s);

// Ends the recording in progress: writes memory file `num` with what was
// recorded and prints whether that worked.  A file that cannot be written
// whole is left as it was.  Returns false when it could not be written.
bool SetMemory(Session& s, int32_t num);

Flow RecordCommand(Session& s, const char* line);  // every line starting s
Flow ReplayCommand(Session& s, const char* line);  // m, but not ma

}  // namespace nuruka

#endif  // NURUKA_ENGINE_MACROS_H_
