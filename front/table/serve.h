// nuruka-table's run once its flags are read: opens the rooms' database
// (under --data, or the PostgreSQL database that --database names),
// rebuilds every member's run from it, and serves until SIGINT or SIGTERM.
//
// Tested end to end by the tests that start nuruka-table (table/, through
// testing/table_test_client.h) and by the page's tests against it
// (front/web/test/room.test.mjs).
#ifndef NURUKA_FRONT_TABLE_SERVE_H_
#define NURUKA_FRONT_TABLE_SERVE_H_

#include <string>

#include "front/table/options.h"

namespace nuruka {

// Serves as `options` say; `built_page` is the page folder of the build,
// the default of --page, which may be missing (the page was not built).
// Writes what it does to standard output and every failure to standard
// error; returns the exit status: 0 once stopped, 1 when the server could
// not start, 2 for flags whose values do not go together.
int Serve(const TableOptions& options, const std::string& built_page);

}  // namespace nuruka

#endif  // NURUKA_FRONT_TABLE_SERVE_H_
