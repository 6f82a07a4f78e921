// What a change to the store answers.
#pragma once

#include <string>

namespace vorq::config_store {

enum class Outcome {
  Done,
  FamilyFull,       // 32 devices already
  UnknownCode,      // not a device-type code in use
  NoCurrentDevice,
  InvalidRecord,    // see recordProblem; or a record of another family
  NameClash,        // another device bears the AliasName
  HasChildren,      // a network unit still has units attached
  TooManyChildren,  // the network unit's expansion ports are all taken
  WriteFailed,      // the registry refused a key or value
};

struct StoreResult {
  Outcome outcome = Outcome::Done;
  std::string message;  // the text to show the user; empty when done

  bool ok() const { return outcome == Outcome::Done; }
};

}  // namespace vorq::config_store
