// The Windows console's code pages while nuruka (or nuruka-odds) runs.
//
// nuruka writes and reads CP932 bytes as they are; nuruka-odds writes
// UTF-8.  A Windows console shows the bytes written to it in its output code
// page and turns typed keys into bytes of its input code page, and neither
// need be the one a program writes (a Windows in another language, or a
// console switched with chcp).  For the run both are set to the program's
// own, and afterwards the console gets back the ones it had: the bytes a
// program writes never change, only how the console shows and types them.
//
// Windows only (the wmain of each program); elsewhere this unit builds to
// nothing.
#ifndef NURUKA_PLATFORM_WINDOWS_CONSOLE_H_
#define NURUKA_PLATFORM_WINDOWS_CONSOLE_H_

#if defined(_WIN32)

namespace nuruka {

// If the process has a console, sets its output and input code pages to 932
// and makes Ctrl+C, Ctrl+Break and closing the window give the old ones back
// before the process ends.  Does nothing without a console (all standard
// handles redirected, or a process started without one).
void SetConsoleCodePage932();

// The same with UTF-8 (code page 65001), for nuruka-odds.
void SetConsoleCodePageUtf8();

// Flushes standard output, whose bytes are still to be shown in code page
// 932, and gives the console back the code pages it had.  Safe to call
// without a console and more than once.
void RestoreConsoleCodePages();

}  // namespace nuruka

#endif  // defined(_WIN32)

#endif  // NURUKA_PLATFORM_WINDOWS_CONSOLE_H_
