/* The version numbers under the short name the library's own code and tests include.
 * Never write a number here: they live in the public qvparseXML_version.h alone. */
#include "qvparseXML_version.h"
