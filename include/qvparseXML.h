/* qvparseXML: reads an event customization document into a caller-owned table.
 * The public C interface: the table's fixed binary layout, the status codes and the five exports. */
#ifndef QVPARSEXML_H
#define QVPARSEXML_H

#include <stddef.h>
#include <stdint.h>

#include "qvparseXML_version.h" /* QVPARSEXML_VERSION_MAJOR, _MINOR, _PATCH */

#if defined(QVPARSEXML_BUILDING) && defined(QVPARSEXML_STATIC)
#error "Define either QVPARSEXML_BUILDING or QVPARSEXML_STATIC, not both."
#endif

/* QVPARSEXML_API marks the five exports. Consumers of the DLL need nothing defined;
 * code that links the objects statically defines QVPARSEXML_STATIC. */
#if defined(_WIN32)
#  if defined(QVPARSEXML_BUILDING)
#    define QVPARSEXML_API __declspec(dllexport)
#  elif defined(QVPARSEXML_STATIC)
#    define QVPARSEXML_API
#  else
#    define QVPARSEXML_API __declspec(dllimport)
#  endif
#elif defined(__GNUC__)
#  define QVPARSEXML_API __attribute__((visibility("default")))
#else
#  define QVPARSEXML_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Fixed limits of the table ---------------------------------------------------- */

#define EVTCUS_LANGUAGE_SIZE      32   /* bytes of language, terminator included */
#define EVTCUS_ERRMSG_SIZE        1024 /* bytes of errMsg, terminator included */
#define EVTCUS_NUM_CLASSES        40   /* class ids 0 to 39 */
#define EVTCUS_CLASS_NAME_SIZE    64
#define EVTCUS_NUM_SEVERITIES     8    /* severity numbers 0 to 7 */
#define EVTCUS_SEVERITY_NAME_SIZE 32
#define EVTCUS_NUM_LOG_LOCATIONS  6    /* slot 0 unused, ids 1 to 5 */
#define EVTCUS_LOG_LOCATION_SIZE  32
#define EVTCUS_MAX_EVENTS         800
#define EVTCUS_NUM_CODES          256  /* codes 0 to 254 are valid; column 255 is never written */
#define EVTCUS_EVT_NAME_SIZE      64
#define EVTCUS_EVT_TEXT_SIZE      256  /* description, cause and action */

/* ---- Status codes ------------------------------------------------------------------ */

/* One table: name, value, one-line meaning. The checker and the tests read it too. */
#define EVTCUS_STATUS_MAP(XX)                                                                      \
    XX(EVTCUS_OK,               0x0u,     "success")                                               \
    XX(EVTCUS_ERR_NULL_ARG,     0x100u,   "no document path (or no table) was given")              \
    XX(EVTCUS_ERR_NUM_FORMAT,   0x104u,   "a number text is not well formed")                      \
    XX(EVTCUS_ERR_NO_SETTING,   0x105u,   "the schema folder setting cannot be read")              \
    XX(EVTCUS_ERR_CODE_RANGE,   0x20002u, "an event code is 255 or more")                          \
    XX(EVTCUS_ERR_NO_TEXT,      0x20003u, "a customized text element has no text")                 \
    XX(EVTCUS_ERR_TOO_LONG,     0x20004u, "a customized text does not fit its field")              \
    XX(EVTCUS_ERR_DUP_EVENT,    0x20005u, "two events have the same class and code")               \
    XX(EVTCUS_ERR_TOO_MANY,     0x20006u, "the document defines more than 800 events")             \
    XX(EVTCUS_ERR_DUP_SEVERITY, 0x20009u, "two severities carry the same customized text")         \
    XX(EVTCUS_ERR_DUP_CLASS,    0x2000au, "two classes carry the same customized text")            \
    XX(EVTCUS_ERR_DUP_LOCATION, 0x2000bu, "two log locations carry the same customized text")      \
    XX(EVTCUS_ERR_LINE_BREAK,   0x2000cu, "a customized text contains a line feed")                \
    XX(EVTCUS_ERR_XML,          0x80000u, "the document or schema cannot be parsed, or a text cannot be converted to ISO-8859-1") \
    XX(EVTCUS_ERR_INVALID,      0x80002u, "the document does not conform to the schema")

#define EVTCUS_STATUS_ENUM_ROW(name, value, meaning) name = value,
enum EvtCusStatus { EVTCUS_STATUS_MAP(EVTCUS_STATUS_ENUM_ROW) };
#undef EVTCUS_STATUS_ENUM_ROW

/* ---- The table --------------------------------------------------------------------- */

/* One cell of the (class id, code) map. */
typedef struct EvtMapCell {
    uint32_t evtId;       /* vendor event ID of the event with this class and code */
    uint8_t  useCount;    /* used only in the loader's own scratch map; never written here */
    uint8_t  reserved[3]; /* never read or written by the library */
} EvtMapCell;

/* One customized event. Texts are NUL-terminated ISO-8859-1. */
typedef struct EvtCusEntry {
    char     name[EVTCUS_EVT_NAME_SIZE];        /* display name */
    char     description[EVTCUS_EVT_TEXT_SIZE]; /* description text */
    char     cause[EVTCUS_EVT_TEXT_SIZE];       /* cause text */
    char     action[EVTCUS_EVT_TEXT_SIZE];      /* recommended action text */
    uint32_t evtId;                             /* the vendor's event ID */
    uint16_t code;                              /* event code within its class, 0 to 254 */
    uint16_t classId;                           /* class id, 0 when the class name was not recognised */
    uint8_t  logFlag[EVTCUS_NUM_LOG_LOCATIONS]; /* by log location id; 1: logged there */
    uint8_t  severity;                          /* severity number 0 to 7 */
    uint8_t  reserved[5];                       /* never read or written by the library */
} EvtCusEntry;

/* The caller's table, 767,592 bytes. The library writes only what a document supplies;
 * every other byte keeps what the caller put there. */
typedef struct EvtCusTable {
    char        language[EVTCUS_LANGUAGE_SIZE]; /* document's language text, UTF-8 as it came */
    uint16_t    numEvt;                         /* valid entries at the front of evt */
    uint8_t     reserved[6];                    /* never read or written by the library */
    char        errMsg[EVTCUS_ERRMSG_SIZE];     /* diagnostic text of the last load */
    char        className[EVTCUS_NUM_CLASSES][EVTCUS_CLASS_NAME_SIZE];             /* by class id */
    char        severityName[EVTCUS_NUM_SEVERITIES][EVTCUS_SEVERITY_NAME_SIZE];    /* by severity */
    char        logLocationName[EVTCUS_NUM_LOG_LOCATIONS][EVTCUS_LOG_LOCATION_SIZE]; /* by location id */
    EvtCusEntry evt[EVTCUS_MAX_EVENTS];                                            /* document order */
    EvtMapCell  evtMap[EVTCUS_NUM_CLASSES][EVTCUS_NUM_CODES]; /* [class id][code] */
} EvtCusTable;

/* The layout is a binary interface with an agent built separately: prove it wherever
 * this header is compiled, as C and as C++. */
#ifdef __cplusplus
#  define EVTCUS_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#  define EVTCUS_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
#define EVTCUS_CHECK_OFFSET(type, field, offset) \
    EVTCUS_STATIC_ASSERT(offsetof(type, field) == (offset), #type "." #field " must sit at " #offset)

EVTCUS_CHECK_OFFSET(EvtMapCell, evtId, 0);
EVTCUS_CHECK_OFFSET(EvtMapCell, useCount, 4);
EVTCUS_CHECK_OFFSET(EvtMapCell, reserved, 5);
EVTCUS_STATIC_ASSERT(sizeof(EvtMapCell) == 8, "EvtMapCell must be 8 bytes");

EVTCUS_CHECK_OFFSET(EvtCusEntry, name, 0);
EVTCUS_CHECK_OFFSET(EvtCusEntry, description, 64);
EVTCUS_CHECK_OFFSET(EvtCusEntry, cause, 320);
EVTCUS_CHECK_OFFSET(EvtCusEntry, action, 576);
EVTCUS_CHECK_OFFSET(EvtCusEntry, evtId, 832);
EVTCUS_CHECK_OFFSET(EvtCusEntry, code, 836);
EVTCUS_CHECK_OFFSET(EvtCusEntry, classId, 838);
EVTCUS_CHECK_OFFSET(EvtCusEntry, logFlag, 840);
EVTCUS_CHECK_OFFSET(EvtCusEntry, severity, 846);
EVTCUS_CHECK_OFFSET(EvtCusEntry, reserved, 847);
EVTCUS_STATIC_ASSERT(sizeof(EvtCusEntry) == 852, "EvtCusEntry must be 852 bytes");

EVTCUS_CHECK_OFFSET(EvtCusTable, language, 0);
EVTCUS_CHECK_OFFSET(EvtCusTable, numEvt, 32);
EVTCUS_CHECK_OFFSET(EvtCusTable, reserved, 34);
EVTCUS_CHECK_OFFSET(EvtCusTable, errMsg, 40);
EVTCUS_CHECK_OFFSET(EvtCusTable, className, 1064);
EVTCUS_CHECK_OFFSET(EvtCusTable, severityName, 3624);
EVTCUS_CHECK_OFFSET(EvtCusTable, logLocationName, 3880);
EVTCUS_CHECK_OFFSET(EvtCusTable, evt, 4072);
EVTCUS_CHECK_OFFSET(EvtCusTable, evtMap, 685672);
EVTCUS_STATIC_ASSERT(sizeof(EvtCusTable) == 767592, "EvtCusTable must be 767,592 bytes");

#undef EVTCUS_CHECK_OFFSET
#undef EVTCUS_STATIC_ASSERT

/* ---- The exports ------------------------------------------------------------------- */

/* libxml2's document type, declared here so that a consumer needs libxml2's headers only
 * when it calls validateRelaxNG; it is the same type as libxml2's xmlDoc. */
struct _xmlDoc;

/* Writes the internal number of a severity keyword ("critical" -> 6) into *severity;
 * 0 for a name that is not a severity keyword. Safe from any thread. */
QVPARSEXML_API void getEvtInternalSeverityId(const char *name, uint8_t *severity);

/* The severity keyword of an internal number; values above 7 give "unknown". The string
 * is a constant of the library: never free it. Safe from any thread. */
QVPARSEXML_API const char *getEvtInternalStrSeverity(uint8_t severity);

/* Ignores its argument and returns 0; it does not report a table's numEvt. */
QVPARSEXML_API int32_t getNumEvt(void *unused);

/* Validates the document at path (a regular file, named by the path's bytes as given)
 * against the agent's schema and reads it into *table. Returns an EvtCusStatus; errMsg
 * holds the call's diagnostic text. Safe from any number of threads at once, each with its
 * own table; libxml2 is set up once and never torn down, and the calling thread's libxml2
 * error handlers are the caller's again on return. The table stays the caller's; nothing
 * is kept after the call. */
QVPARSEXML_API uint32_t loadEvtCus(EvtCusTable *table, const char *path);

/* Validates doc (owned by the caller) against the RelaxNG schema at schemaPath: 0, or
 * EVTCUS_ERR_XML when the schema cannot be loaded (errText untouched), or
 * EVTCUS_ERR_INVALID with errText (at least 1024 bytes) replaced by libxml2's messages.
 * Safe from any number of threads at once, like loadEvtCus. */
QVPARSEXML_API uint32_t validateRelaxNG(const char *schemaPath, char *errText, struct _xmlDoc *doc);

#ifdef __cplusplus
}
#endif

#endif /* QVPARSEXML_H */
