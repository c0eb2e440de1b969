// The schema of a whole check run, compiled once and shared by every thread that checks a
// document. Before each document the file is looked at again: a replaced file is compiled anew.
#pragma once

#include <libxml/relaxng.h>

#include <memory>
#include <mutex>
#include <string>

#include "run/schema_choice.h"

namespace evtcus {

// What tells one file from another at a path: a replaced or rewritten file differs.
struct FileIdentity {
    unsigned long long device = 0, inode = 0, size = 0;
    long long modified = 0; // nanoseconds
    bool exists = false;
    bool operator==(const FileIdentity &) const = default;
};
FileIdentity identityOf(const std::string &path);

class SharedSchema {
  public:
    // A compiled schema; nullptr when each load should read the file itself (none can be
    // read, or compiling it said anything, which the load's own text would then carry).
    using Compiled = std::shared_ptr<xmlRelaxNG>;

    explicit SharedSchema(const SchemaChoice &choice);

    // The schema as the file now stands; the caller keeps the pointer for its document. The
    // first change seen is told on standard error.
    Compiled current();
    // True once the file changed during the run.
    bool changed() const;

  private:
    Compiled compile() const;

    const SchemaChoice choice_;
    mutable std::mutex mutex_;
    FileIdentity identity_;
    Compiled compiled_;
    bool changed_ = false;
};

} // namespace evtcus
