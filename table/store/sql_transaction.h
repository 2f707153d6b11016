// SqlStore's transactions, one shape for every dialect: a method's
// transaction, rolled back unless committed.  Outside a batch, a write is
// a transaction of its own that takes the write lock first
// (SqlDialect::begin_write), a read of several statements one of its own
// that sees one moment, and a read of one statement needs none.  Inside a
// batch a write is a savepoint of the batch's transaction, so that a
// refused call takes back only its own steps; a read reads within the
// batch, seeing its writes, and is a savepoint too where an error aborts
// the whole transaction (SqlDialect::error_aborts_transaction).
//
// For sql_store's own files only.
#ifndef NURUKA_TABLE_STORE_SQL_TRANSACTION_H_
#define NURUKA_TABLE_STORE_SQL_TRANSACTION_H_

#include "table/store/sql_store.h"

namespace nuruka {

class SqlStore::Transaction {
 public:
  enum class Kind { kOne, kRead, kWrite };

  // REQUIRES: the store's mutex is held.
  Transaction(SqlStore* store, Kind kind) : store_(store) {
    const SqlDialect& sql = store->sql_;
    if (!store->batch_) {
      store->conn_->Reconnect();
      if (kind == Kind::kOne) {
        open_ = true;
      } else {
        how_ = How::kOwn;
        open_ = store->Exec(
            kind == Kind::kWrite ? sql.begin_write : sql.begin_read,
            "beginning a transaction");
      }
    } else if (kind == Kind::kOne && !sql.error_aborts_transaction) {
      open_ = true;
    } else if (store->BatchLost()) {
      open_ = false;
    } else if (kind == Kind::kWrite || sql.error_aborts_transaction) {
      how_ = How::kSavepoint;
      open_ = store->Exec("SAVEPOINT one_call", "beginning a call");
    } else {
      open_ = true;
    }
  }

  ~Transaction() {
    SqlConnection& c = *store_->conn_;
    // The database ends a transaction itself after some errors (a full
    // disk, an I/O error); rolling back then would fail.
    if (!open_ || how_ == How::kNone ||
        c.transaction() == SqlConnection::TransactionState::kNone) {
      return;
    }
    if (how_ == How::kOwn) {
      c.Exec("ROLLBACK");
    } else {
      c.Exec("ROLLBACK TO one_call");
      c.Exec("RELEASE one_call");
    }
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  bool open() const { return open_; }

  bool Commit() {
    if (!open_) return false;
    bool done = true;
    if (how_ == How::kOwn) {
      // A transaction that an error aborted answers COMMIT with a rollback,
      // which is not a commit.
      if (store_->conn_->transaction() !=
          SqlConnection::TransactionState::kOpen) {
        return store_->Refuse(
            "the transaction was aborted by an earlier error");
      }
      done = store_->Exec("COMMIT", "committing");
    } else if (how_ == How::kSavepoint) {
      done = store_->Exec("RELEASE one_call", "committing a call");
    }
    if (done) open_ = false;
    return done;
  }

 private:
  enum class How { kNone, kOwn, kSavepoint };
  SqlStore* store_;
  How how_ = How::kNone;
  bool open_ = false;
};

}  // namespace nuruka

#endif  // NURUKA_TABLE_STORE_SQL_TRANSACTION_H_
