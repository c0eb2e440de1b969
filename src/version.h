/* The version numbers under the short name the library's own code and tests include, and
 * the release as text. Never write a number here: they live in the public qvparseXML_version.h alone. */
#ifndef QVPARSEXML_SRC_VERSION_H
#define QVPARSEXML_SRC_VERSION_H

#include "qvparseXML_version.h"

#define QVPARSEXML_STRINGIFY_(x) #x
#define QVPARSEXML_STRINGIFY(x) QVPARSEXML_STRINGIFY_(x)
/* "1.0.0": the release as packages and programs name it. */
#define QVPARSEXML_VERSION_STRING                                                        \
    QVPARSEXML_STRINGIFY(QVPARSEXML_VERSION_MAJOR) "." QVPARSEXML_STRINGIFY(QVPARSEXML_VERSION_MINOR) "." \
    QVPARSEXML_STRINGIFY(QVPARSEXML_VERSION_PATCH)

#endif /* QVPARSEXML_SRC_VERSION_H */
