// The three standard descriptors: made safe before any file is opened, and
// told apart from the files a program is asked to write.
//
// A process started with standard input, output or error closed would hand
// that number to the next file it opens: the play log would take
// descriptor 1, and everything meant for the console would land in it.
#ifndef NURUKA_PLATFORM_STD_DESCRIPTORS_H_
#define NURUKA_PLATFORM_STD_DESCRIPTORS_H_

#include <string>

namespace nuruka {

// Opens the null device on each of descriptors 0, 1 and 2 that is closed,
// so that reading it gives the end of input and writing it goes nowhere.
// POSIX only; elsewhere it does nothing.  Call before anything is opened.
void OpenClosedStdDescriptors();

// Makes a write that fails for a closed pipe (SIGPIPE) or past the file
// size limit (SIGXFSZ) return its error instead of killing the process, so
// that the program reports it and ends on its own terms.  Where a system
// has no such signal, nothing is needed.
void IgnoreSignalsOfFailedWrites();

// Whether `path` leads to the very file that standard output writes to (the
// same terminal, pipe or device, or the file it was redirected to), as
// /dev/stdout does.  POSIX only; elsewhere false.
bool NamesStandardOutput(const std::string& path);

}  // namespace nuruka

#endif  // NURUKA_PLATFORM_STD_DESCRIPTORS_H_
