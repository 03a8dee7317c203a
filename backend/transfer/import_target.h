// An import's target made ready while the job reads its file: for a new
// database file, its schema (tables, rules, indexes) takes a good part of the
// write and depends on nothing in the file, so it is made on a thread of its
// own meanwhile. A job that fails or is cancelled before it writes drops the
// target, which waits for that work and removes what it made.
//
//   TargetInTheMaking target(path);                  // starts at once
//   db::NetworkTables tables = TRY(read_file(...));
//   const WriteTurn turn = context.write_turn(path);
//   TRY(db::import_network_tables_into_file(TRY(target.get()), tables, options));
#pragma once

#include <future>
#include <string>

#include "db_utils/network_import.h"

namespace vt::backend {

class TargetInTheMaking {
 public:
  explicit TargetInTheMaking(std::string path)
      : made_(std::async(std::launch::async, [path = std::move(path)] { return db::ImportTarget::prepare(path); })) {}

  // Waits for the target; callable once.
  Result<db::ImportTarget> get() { return made_.get(); }

 private:
  std::future<Result<db::ImportTarget>> made_;
};

}  // namespace vt::backend
