// Routes the calling thread's libxml2 errors into one call's text while the call runs,
// and gives the thread back the handlers and the last-error record it had, on every path.
#pragma once

#include <libxml/xmlerror.h>

#include "diag/diag.h"

namespace qvparse {

// libxml2 keeps a generic and a structured error function per thread. While an ErrorRoute
// lives, the generic one is the library's, writing into diag, and the structured one is
// unset: libxml2 prefers a structured function, and one of the agent's would otherwise
// take the call's messages (and the out-of-memory reports the loader relies on).
// The thread's last-error record (xmlGetLastError) is the call's own meanwhile, empty at
// the start: the agent's record is taken aside whole, without copying (a copy could fail
// to allocate), and put back in place of the call's afterwards.
class ErrorRoute {
  public:
    explicit ErrorRoute(Diag &diag);
    ~ErrorRoute();
    ErrorRoute(const ErrorRoute &) = delete;
    ErrorRoute &operator=(const ErrorRoute &) = delete;

  private:
    xmlGenericErrorFunc generic_;
    void *genericContext_;
    xmlStructuredErrorFunc structured_;
    void *structuredContext_;
    xmlError lastError_;
};

} // namespace qvparse
