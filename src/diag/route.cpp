// Saves, replaces and restores the calling thread's libxml2 error functions and last error.
// Touches no other thread's handlers and no process-wide default.
#include "diag/route.h"

#include <libxml/globals.h>

#include <cstring>

namespace qvparse {

ErrorRoute::ErrorRoute(Diag &diag)
    : generic_(xmlGenericError), genericContext_(xmlGenericErrorContext), structured_(xmlStructuredError),
      structuredContext_(xmlStructuredErrorContext), lastError_(xmlLastError) {
    // xmlGetLastError gives no record while it is empty; xmlLastError is the thread's own.
    std::memset(&xmlLastError, 0, sizeof(xmlError));
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(&diag, evtCusErrorHandler);
}

// Assigned directly: xmlSetGenericErrorFunc would turn a null function into libxml2's
// default one.
ErrorRoute::~ErrorRoute() {
    xmlGenericError = generic_;
    xmlGenericErrorContext = genericContext_;
    xmlStructuredError = structured_;
    xmlStructuredErrorContext = structuredContext_;
    xmlResetLastError();
    xmlLastError = lastError_;
}

} // namespace qvparse
