/* qvparseXML's version: the one place its numbers are written, read by the code, the build,
 * the Windows version resource and, installed beside qvparseXML.h, by callers. Plain #defines only. */
#ifndef QVPARSEXML_VERSION_H
#define QVPARSEXML_VERSION_H

/* The release, MAJOR.MINOR.PATCH: the version of every package, file name and program. */
#define QVPARSEXML_VERSION_MAJOR 1
#define QVPARSEXML_VERSION_MINOR 0
#define QVPARSEXML_VERSION_PATCH 0
/* The fourth number of the DLL's file and product version; no package carries it. */
#define QVPARSEXML_VERSION_BUILD 0

/* The text form of the DLL's version strings, which the agent's installers show: major,
 * two-digit minor, two-digit patch. Change it together with the numbers above (the build
 * refuses a text that spells other numbers). */
#define QVPARSEXML_VERSION_TEXT "1.00-00"

#endif /* QVPARSEXML_VERSION_H */
