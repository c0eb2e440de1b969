/* Leaks one block that libxml2 allocated and exits with success: under the sanitizer
 * build the run must still fail, which proves leaks in libxml2's memory are caught. */
#include <libxml/xmlstring.h>

#include <stdio.h>

int main(void) {
    const xmlChar *leaked = xmlStrdup((const xmlChar *)"leaked on purpose");
    printf("%s\n", (const char *)leaked);
    return 0;
}
