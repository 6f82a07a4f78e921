// What the host's steps answer: a value, or the reason it could not be had.
#pragma once

#include <string>
#include <utility>

namespace qvnwiz {

template <class T>
struct Result {
  T value{};
  std::string error;  // empty on success
  bool ok() const { return error.empty(); }

  static Result Fail(std::string why) { return Result{T{}, std::move(why)}; }
};

}  // namespace qvnwiz
