// Words for a file that could not be opened: libxml2's for a missing file, the system's
// reason added for any other failure.
#include "xml/open_complaint.h"

#include <cstdio>

namespace qvparse {

bool openComplaint(platform::DocumentOpen result, const platform::DocumentFile &file, const char *path,
                   char (&out)[kComplaintSize]) {
    char reason[platform::kReasonSize];
    switch (result) {
    case platform::DocumentOpen::Opened:
        return false;
    case platform::DocumentOpen::CannotOpen:
        if (file.whyNotOpened(reason, sizeof reason))
            std::snprintf(out, sizeof out, "I/O warning : failed to load external entity \"%s\": %s\n", path, reason);
        else
            std::snprintf(out, sizeof out, "I/O warning : failed to load external entity \"%s\"\n", path);
        return true;
    case platform::DocumentOpen::NotRegular:
        std::snprintf(out, sizeof out, "I/O error : \"%s\" is not a regular file; only regular files are read\n", path);
        return true;
    }
    return false;
}

} // namespace qvparse
