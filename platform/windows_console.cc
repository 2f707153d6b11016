// Tested end to end under Wine by tools/windows_test.sh.
#include "platform/windows_console.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <cstdio>

namespace nuruka {
namespace {

constexpr UINT kCodePage932 = 932;
constexpr UINT kCodePageUtf8 = 65001;  // CP_UTF8

// The code pages to give back; 0 (what GetConsoleCP answers without a
// console) means there is nothing to give back.  Atomic because the console
// event handler runs on a thread of its own.
std::atomic<UINT> saved_output_cp{0};
std::atomic<UINT> saved_input_cp{0};

void GiveBackCodePages() {
  UINT output = saved_output_cp.exchange(0);
  if (output != 0) SetConsoleOutputCP(output);
  UINT input = saved_input_cp.exchange(0);
  if (input != 0) SetConsoleCP(input);
}

// Ctrl+C, Ctrl+Break and a closed window end the process without a return
// from wmain.  The console (cmd.exe's, typically) lives on, so it gets its
// code pages back first; FALSE lets the default handler end nuruka as usual.
// Standard output is not flushed here: the main thread may hold its lock.
BOOL WINAPI OnConsoleEvent(DWORD) {
  GiveBackCodePages();
  return FALSE;
}

void SetConsoleCodePages(UINT code_page) {
  UINT output = GetConsoleOutputCP();
  if (output != 0 && SetConsoleOutputCP(code_page)) {
    saved_output_cp = output;
  }
  UINT input = GetConsoleCP();
  if (input != 0 && SetConsoleCP(code_page)) saved_input_cp = input;
  if (saved_output_cp != 0 || saved_input_cp != 0) {
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  }
}

}  // namespace

void SetConsoleCodePage932() { SetConsoleCodePages(kCodePage932); }

void SetConsoleCodePageUtf8() { SetConsoleCodePages(kCodePageUtf8); }

void RestoreConsoleCodePages() {
  std::fflush(stdout);
  GiveBackCodePages();
}

}  // namespace nuruka

#endif  // defined(_WIN32)
