// Memory macros: "set m<n>" records the lines typed next, up to a line that
// begins with "end", into the file M<n>.txt; "m<n>" replays such a file
// through the command loop as if its lines were typed.
#ifndef NURUKA_ENGINE_MACROS_H_
#define NURUKA_ENGINE_MACROS_H_

#include <cstdint>
#include <string>

namespace nuruka {

struct Session;
enum class Flow;

// The memory file name for `num`, e.g. "M3.txt" or "M-2.txt".
std::string MemoryFileName(int32_t num);

// Records console lines into memory file `num` until a line that begins with
// "end" or the end of input, then writes the file.  Returns false when the
// file could not be written.
bool SetMemory(Session& s, int32_t num);

// Takes the next line of the replayed file into *line.  At the end of the
// file the replay stops and false is returned.
bool ReadReplayLine(Session& s, std::string* line);

Flow RecordCommand(Session& s, const char* line);  // every line starting s
Flow ReplayCommand(Session& s, const char* line);  // m, but not ma

}  // namespace nuruka

#endif  // NURUKA_ENGINE_MACROS_H_
