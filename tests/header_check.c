/* The public header seen by a C compiler: its layout checks hold here too, and these
 * offsets are compared with the C++ view by the suite. */
#include "qvparseXML.h"

const size_t qvtest_c_layout[] = {
    offsetof(EvtCusTable, numEvt), offsetof(EvtCusTable, errMsg), offsetof(EvtCusTable, evt[1]),
    offsetof(EvtCusTable, evtMap[1][0]), sizeof(EvtCusTable), sizeof(EvtCusEntry), sizeof(EvtMapCell),
};
const size_t qvtest_c_layout_count = sizeof qvtest_c_layout / sizeof qvtest_c_layout[0];

/* The exports are callable from C with these types. */
uint32_t (*const qvtest_c_load)(EvtCusTable *, const char *) = loadEvtCus;
uint32_t (*const qvtest_c_validate)(const char *, char *, struct _xmlDoc *) = validateRelaxNG;
void (*const qvtest_c_severity_id)(const char *, uint8_t *) = getEvtInternalSeverityId;
const char *(*const qvtest_c_severity_name)(uint8_t) = getEvtInternalStrSeverity;
int32_t (*const qvtest_c_num_evt)(void *) = getNumEvt;
