/* The public header seen by a C compiler: it compiles as C, its layout checks hold here
 * too, and the exports are callable from C with these types. Nothing here runs. */
#include "qvparseXML.h"

uint32_t (*const qvtest_c_load)(EvtCusTable *, const char *) = loadEvtCus;
uint32_t (*const qvtest_c_validate)(const char *, char *, struct _xmlDoc *) = validateRelaxNG;
void (*const qvtest_c_severity_id)(const char *, uint8_t *) = getEvtInternalSeverityId;
const char *(*const qvtest_c_severity_name)(uint8_t) = getEvtInternalStrSeverity;
int32_t (*const qvtest_c_num_evt)(void *) = getNumEvt;
