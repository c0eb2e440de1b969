// Compiles the run's schema through the library's own compiler and hands it to the threads.
// A compiled schema is only read while validating, so threads may share one.
#include "run/shared_schema.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "facts.h"

namespace evtcus {

FileIdentity identityOf(const std::string &path) {
    FileIdentity id;
#if defined(_WIN32)
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto size = fs::file_size(fs::path(path), ec);
    if (ec)
        return id;
    const auto modified = fs::last_write_time(fs::path(path), ec);
    if (ec)
        return id;
    id.size = size;
    id.modified = std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count();
#else
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return id;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.inode = static_cast<unsigned long long>(st.st_ino);
    id.size = static_cast<unsigned long long>(st.st_size);
    id.modified = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
#endif
    id.exists = true;
    return id;
}

SharedSchema::SharedSchema(const SchemaChoice &choice) : choice_(choice) {
    identity_ = identityOf(choice_.path);
    compiled_ = compile();
}

SharedSchema::Compiled SharedSchema::compile() const {
    if (choice_.source == SchemaSource::None)
        return nullptr;
    // Anything said while compiling belongs in each load's own text: let each load say it.
    qvparse::OwnedRelaxNG schema = qvparse::compileSchemaForLoads(choice_.path.c_str());
    if (!schema)
        return nullptr;
    return Compiled(schema.release(), xmlRelaxNGFree);
}

SharedSchema::Compiled SharedSchema::current() {
    const FileIdentity now = identityOf(choice_.path);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!(now == identity_)) {
        if (!changed_)
            std::cerr << "evtcus: the schema " << choice_.path
                      << " changed during the check; documents checked from then on use it as it now stands\n";
        changed_ = true;
        identity_ = now;
        compiled_ = compile();
    }
    return compiled_;
}

bool SharedSchema::changed() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return changed_;
}

} // namespace evtcus
