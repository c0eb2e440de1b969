/* qvparseXML's version: the one place its numbers are written, read by the code, the build,
 * the Windows version resource and, installed beside qvparseXML.h, by callers. Plain #defines only. */
#ifndef QVPARSEXML_VERSION_H
#define QVPARSEXML_VERSION_H

#define QVPARSEXML_VERSION_MAJOR 1
#define QVPARSEXML_VERSION_MINOR 0
#define QVPARSEXML_VERSION_PATCH 0
#define QVPARSEXML_VERSION_BUILD 0

/* The text form the agent's installers show: major, two-digit minor, two-digit patch.
 * Change it together with the numbers above. */
#define QVPARSEXML_VERSION_TEXT "1.00-00"

#endif /* QVPARSEXML_VERSION_H */
