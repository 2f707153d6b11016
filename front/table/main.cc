// nuruka-table: the room server (doc/table-api.md).  Reads its flags
// (options.h), then serves until SIGINT or SIGTERM (serve.h).
#include <cstdio>

#include "front/cli/arguments.h"
#include "front/table/options.h"
#include "front/table/serve.h"

#ifndef NURUKA_TABLE_PAGE_DIR
#define NURUKA_TABLE_PAGE_DIR ""
#endif

int main(int argc, char** argv) {
  nuruka::TableOptions defaults;
  defaults.page = NURUKA_TABLE_PAGE_DIR;
  const nuruka::TableArguments parsed = nuruka::ParseTableArguments(
      nuruka::ArgumentsAfterName(argc, argv), defaults);
  switch (parsed.ask) {
    case nuruka::TableArguments::Ask::kAnswer:
      std::fputs(parsed.text.c_str(), stdout);
      return 0;
    case nuruka::TableArguments::Ask::kRefuse:
      std::fputs(parsed.text.c_str(), stderr);
      return 2;
    case nuruka::TableArguments::Ask::kServe:
      break;
  }
  return nuruka::Serve(parsed.options, defaults.page);
}
