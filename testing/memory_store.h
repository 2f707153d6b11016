// Test-only: the real SQLite store on a database of its own in memory,
// with every refusal the stores make, for the tests of what runs on a
// store (wrap it in FaultyTableStore to fail its calls).
#ifndef NURUKA_TESTING_MEMORY_STORE_H_
#define NURUKA_TESTING_MEMORY_STORE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "table/store/sqlite_store.h"

namespace nuruka {

inline std::unique_ptr<SqliteStore> MemoryStore() {
  std::string error;
  std::unique_ptr<SqliteStore> store = SqliteStore::Open(":memory:", &error);
  EXPECT_NE(nullptr, store) << error;
  return store;
}

// A new store in memory with every row of `from`, as a saved database
// file would have them.
inline std::unique_ptr<SqliteStore> CopyOf(SqliteStore& from) {
  std::unique_ptr<SqliteStore> copy = MemoryStore();
  if (copy != nullptr) {
    EXPECT_TRUE(from.CopyTo(copy.get()));
  }
  return copy;
}

}  // namespace nuruka

#endif  // NURUKA_TESTING_MEMORY_STORE_H_
