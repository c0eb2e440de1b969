/* A C program built against the installed package: converts severities and loads the
 * document named on its command line. Exit status 0 only when every result is as expected. */
#include <qvparseXML.h>

#if !defined(QVPARSEXML_VERSION_MAJOR) || !defined(QVPARSEXML_VERSION_MINOR) || !defined(QVPARSEXML_VERSION_PATCH)
#error "the installed header does not say its version"
#endif

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failures = 0;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "consumer: %s\n", what);
        ++failures;
    }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: consumer DOC.xml\n");
        return 2;
    }
    uint8_t severity = 0;
    getEvtInternalSeverityId("critical", &severity);
    expect(severity == 6, "critical is not severity 6");
    expect(strcmp(getEvtInternalStrSeverity(3), "warning") == 0, "severity 3 is not warning");

    /* Zero-filled: the defaults an agent wants. */
    EvtCusTable *table = calloc(1, sizeof *table);
    if (!table)
        return 2;
    const uint32_t status = loadEvtCus(table, argv[1]);
    expect(status == EVTCUS_OK, "the document was refused");
    if (status != EVTCUS_OK)
        fprintf(stderr, "consumer: status 0x%X: %s\n", (unsigned)status, table->errMsg);
    expect(strcmp(table->severityName[3], "Warnung") == 0, "severityName[3] is not Warnung");
    expect(table->numEvt == 1 && table->evt[0].evtId == 0x1003 && table->evt[0].classId == 1,
           "the battery event was not stored");
    expect(table->evtMap[1][3].evtId == 0x1003, "the map cell of battery 3 was not written");
    free(table);
    return failures == 0 ? 0 : 1;
}
