#pragma once
// Writes that do not depend on one another, as the pages fire them without waiting: a failing
// write does not stop the others, and the first failure reaches the caller once all were tried.
#include "ui/cloud/document_store.h"

#include <optional>

namespace vendrika {

class IndependentWrites {
 public:
  template <class Write>
  void attempt(Write&& write) {
    try {
      write();
    } catch (const cloud::StoreError& error) {
      if (!firstError_) firstError_ = error;
    }
  }
  // Throws the first failure, if any.
  void finish() const {
    if (firstError_) throw *firstError_;
  }

 private:
  std::optional<cloud::StoreError> firstError_;
};

}  // namespace vendrika
