// Runs a write of several statements as one transaction, so that a failure at
// any point (a refused statement, a file kept busy by another connection past
// the busy wait) leaves the file as it was.
//
//   return atomic_write(db, [&]() -> Result<void, DbError> {
//     TRY(remove.execute(...));
//     TRY(insert.execute(...));
//     return {};
//   });
//
// Inside a transaction the caller already holds, the work simply joins it and
// the caller's transaction decides. The transaction starts with BEGIN
// IMMEDIATE, so the write lock is taken before the first statement runs.
#pragma once

#include <type_traits>
#include <utility>

#include "db_utils/db_error.h"
#include "db_utils/sqlite.h"

namespace vt::db {

template <class F>
auto atomic_write(sqlite::Connection& db, F&& work) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  using E = typename R::error_type;
  auto tx = sqlite::Transaction::begin_unless_active(db);
  if (!tx) return R(fail(E(std::move(tx).error())));
  R result = work();
  if (!result.ok()) return result;  // the transaction rolls back as it goes
  if (tx->has_value()) {
    auto committed = (*tx)->commit();
    if (!committed) return R(fail(E(std::move(committed).error())));
  }
  return result;
}

}  // namespace vt::db
