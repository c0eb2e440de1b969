/* iconv for libxml2 on Windows: UTF-8 to and from Windows' code pages and UTF-32, strict in
 * both directions. Invariant: a character either converts exactly or stops the conversion. */
#include "iconv.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

/* Every conversion goes through a Unicode code point: iconv takes one character off the input with
   read_char, then puts it out with write_char, and moves the caller's pointers only after both
   succeed. iconv_open looks both names up in a fixed table and fills one side structure for the
   source and one for the target, so lookups and code page queries are done once. The readers and
   writers share a convention in which a positive result is a byte count, 0 means too few bytes or
   too little room, and -1 means no such character. The sides also carry the UTF-32 byte order
   state between calls. */
enum kind { KIND_UTF8, KIND_CODE_PAGE, KIND_UTF32BE, KIND_UTF32LE, KIND_UTF32 };

/* Code pages whose bytes 0x80 to 0x9F are the C1 control characters (the ISO 8859 family)
 * or EBCDIC controls. Windows' own code pages fill unassigned bytes with C1 controls or
 * private-use characters, which the code page's definition does not have: refused. */
#define C1_IS_TEXT 1

/* One accepted name and how to open it. Several rows may describe the same encoding, one for each
   alias, so a change to an encoding has to be made in all its rows. */
struct encoding {
    const char *name;
    enum kind kind;
    unsigned code_page; /* 0: the bytes 0xA0 to 0xFF are those of high */
    int flags;
    /* When set, open_side takes the characters from this table and asks Windows nothing; when
       NULL, a KIND_CODE_PAGE row needs a real code_page. */
    const unsigned short *high;
};

/* The ISO 8859 parts Windows has no code page for: the characters of 0xA0 to 0xFF (0: none),
 * from the parts' published tables. Below 0xA0 each is ISO-8859-1. */
static const unsigned short iso8859_10[96] = {
    0x00A0, 0x0104, 0x0112, 0x0122, 0x012A, 0x0128, 0x0136, 0x00A7, 0x013B, 0x0110, 0x0160, 0x0166, 0x017D, 0x00AD,
    0x016A, 0x014A, 0x00B0, 0x0105, 0x0113, 0x0123, 0x012B, 0x0129, 0x0137, 0x00B7, 0x013C, 0x0111, 0x0161, 0x0167,
    0x017E, 0x2015, 0x016B, 0x014B, 0x0100, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x012E, 0x010C, 0x00C9,
    0x0118, 0x00CB, 0x0116, 0x00CD, 0x00CE, 0x00CF, 0x00D0, 0x0145, 0x014C, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x0168,
    0x00D8, 0x0172, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x00DE, 0x00DF, 0x0101, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E6, 0x012F, 0x010D, 0x00E9, 0x0119, 0x00EB, 0x0117, 0x00ED, 0x00EE, 0x00EF, 0x00F0, 0x0146, 0x014D, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x0169, 0x00F8, 0x0173, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x00FE, 0x0138,
};
/* The index is the byte minus 0xA0, so all 96 places must be kept in order; a dropped entry would
   shift those after it. The zeros here stand at indexes 59 to 62 and 92 to 95, which makes the
   bytes 0xDB to 0xDE and 0xFC to 0xFF unreadable. */
static const unsigned short iso8859_11[96] = {
    0x00A0, 0x0E01, 0x0E02, 0x0E03, 0x0E04, 0x0E05, 0x0E06, 0x0E07, 0x0E08, 0x0E09, 0x0E0A, 0x0E0B, 0x0E0C, 0x0E0D,
    0x0E0E, 0x0E0F, 0x0E10, 0x0E11, 0x0E12, 0x0E13, 0x0E14, 0x0E15, 0x0E16, 0x0E17, 0x0E18, 0x0E19, 0x0E1A, 0x0E1B,
    0x0E1C, 0x0E1D, 0x0E1E, 0x0E1F, 0x0E20, 0x0E21, 0x0E22, 0x0E23, 0x0E24, 0x0E25, 0x0E26, 0x0E27, 0x0E28, 0x0E29,
    0x0E2A, 0x0E2B, 0x0E2C, 0x0E2D, 0x0E2E, 0x0E2F, 0x0E30, 0x0E31, 0x0E32, 0x0E33, 0x0E34, 0x0E35, 0x0E36, 0x0E37,
    0x0E38, 0x0E39, 0x0E3A, 0,      0,      0,      0,      0x0E3F, 0x0E40, 0x0E41, 0x0E42, 0x0E43, 0x0E44, 0x0E45,
    0x0E46, 0x0E47, 0x0E48, 0x0E49, 0x0E4A, 0x0E4B, 0x0E4C, 0x0E4D, 0x0E4E, 0x0E4F, 0x0E50, 0x0E51, 0x0E52, 0x0E53,
    0x0E54, 0x0E55, 0x0E56, 0x0E57, 0x0E58, 0x0E59, 0x0E5A, 0x0E5B, 0,      0,      0,      0,
};
/* No entry is 0, so each byte from 0xA0 up has a character in this part. */
static const unsigned short iso8859_14[96] = {
    0x00A0, 0x1E02, 0x1E03, 0x00A3, 0x010A, 0x010B, 0x1E0A, 0x00A7, 0x1E80, 0x00A9, 0x1E82, 0x1E0B, 0x1EF2, 0x00AD,
    0x00AE, 0x0178, 0x1E1E, 0x1E1F, 0x0120, 0x0121, 0x1E40, 0x1E41, 0x00B6, 0x1E56, 0x1E81, 0x1E57, 0x1E83, 0x1E60,
    0x1EF3, 0x1E84, 0x1E85, 0x1E61, 0x00C0, 0x00C1, 0x00C2, 0x00C3, 0x00C4, 0x00C5, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0174, 0x00D1, 0x00D2, 0x00D3, 0x00D4, 0x00D5, 0x00D6, 0x1E6A,
    0x00D8, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x00DD, 0x0176, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x00E3, 0x00E4, 0x00E5,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0175, 0x00F1, 0x00F2, 0x00F3,
    0x00F4, 0x00F5, 0x00F6, 0x1E6B, 0x00F8, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x00FD, 0x0177, 0x00FF,
};
/* Used in both directions: index 4 holds 0x20AC, so the byte 0xA4 reads as U+20AC, and U+20AC is
   written as 0xA4. */
static const unsigned short iso8859_16[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD,
    0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF,
};

/* The names libxml2 and the GNU C library accept for each encoding, upper case. */
static const struct encoding encodings[] = {
    {"UTF-8", KIND_UTF8, 0, 0, NULL},
    {"UTF8", KIND_UTF8, 0, 0, NULL},
    {"UTF-32", KIND_UTF32, 0, 0, NULL},
    {"UTF-32BE", KIND_UTF32BE, 0, 0, NULL},
    {"UTF-32LE", KIND_UTF32LE, 0, 0, NULL},
    {"UCS-4", KIND_UTF32BE, 0, 0, NULL},
    {"UCS4", KIND_UTF32BE, 0, 0, NULL},
    {"ISO-10646-UCS-4", KIND_UTF32BE, 0, 0, NULL},
    {"UCS-4BE", KIND_UTF32BE, 0, 0, NULL},
    {"UCS-4LE", KIND_UTF32LE, 0, 0, NULL},
    {"WINDOWS-1250", KIND_CODE_PAGE, 1250, 0, NULL},
    {"CP1250", KIND_CODE_PAGE, 1250, 0, NULL},
    {"MS-EE", KIND_CODE_PAGE, 1250, 0, NULL},
    {"WINDOWS-1251", KIND_CODE_PAGE, 1251, 0, NULL},
    {"CP1251", KIND_CODE_PAGE, 1251, 0, NULL},
    {"MS-CYRL", KIND_CODE_PAGE, 1251, 0, NULL},
    {"WINDOWS-1252", KIND_CODE_PAGE, 1252, 0, NULL},
    {"CP1252", KIND_CODE_PAGE, 1252, 0, NULL},
    {"MS-ANSI", KIND_CODE_PAGE, 1252, 0, NULL},
    {"WINDOWS-1253", KIND_CODE_PAGE, 1253, 0, NULL},
    {"CP1253", KIND_CODE_PAGE, 1253, 0, NULL},
    {"MS-GREEK", KIND_CODE_PAGE, 1253, 0, NULL},
    {"WINDOWS-1254", KIND_CODE_PAGE, 1254, 0, NULL},
    {"CP1254", KIND_CODE_PAGE, 1254, 0, NULL},
    {"MS-TURK", KIND_CODE_PAGE, 1254, 0, NULL},
    {"WINDOWS-1255", KIND_CODE_PAGE, 1255, 0, NULL},
    {"CP1255", KIND_CODE_PAGE, 1255, 0, NULL},
    {"MS-HEBR", KIND_CODE_PAGE, 1255, 0, NULL},
    {"WINDOWS-1256", KIND_CODE_PAGE, 1256, 0, NULL},
    {"CP1256", KIND_CODE_PAGE, 1256, 0, NULL},
    {"MS-ARAB", KIND_CODE_PAGE, 1256, 0, NULL},
    {"WINDOWS-1257", KIND_CODE_PAGE, 1257, 0, NULL},
    {"CP1257", KIND_CODE_PAGE, 1257, 0, NULL},
    {"WINBALTRIM", KIND_CODE_PAGE, 1257, 0, NULL},
    {"WINDOWS-1258", KIND_CODE_PAGE, 1258, 0, NULL},
    {"CP1258", KIND_CODE_PAGE, 1258, 0, NULL},
    {"WINDOWS-874", KIND_CODE_PAGE, 874, 0, NULL},
    {"CP874", KIND_CODE_PAGE, 874, 0, NULL},
    {"ISO-8859-2", KIND_CODE_PAGE, 28592, C1_IS_TEXT, NULL},
    {"ISO8859-2", KIND_CODE_PAGE, 28592, C1_IS_TEXT, NULL},
    {"ISO_8859-2", KIND_CODE_PAGE, 28592, C1_IS_TEXT, NULL},
    {"LATIN2", KIND_CODE_PAGE, 28592, C1_IS_TEXT, NULL},
    {"ISO-8859-3", KIND_CODE_PAGE, 28593, C1_IS_TEXT, NULL},
    {"ISO8859-3", KIND_CODE_PAGE, 28593, C1_IS_TEXT, NULL},
    {"ISO_8859-3", KIND_CODE_PAGE, 28593, C1_IS_TEXT, NULL},
    {"LATIN3", KIND_CODE_PAGE, 28593, C1_IS_TEXT, NULL},
    {"ISO-8859-4", KIND_CODE_PAGE, 28594, C1_IS_TEXT, NULL},
    {"ISO8859-4", KIND_CODE_PAGE, 28594, C1_IS_TEXT, NULL},
    {"ISO_8859-4", KIND_CODE_PAGE, 28594, C1_IS_TEXT, NULL},
    {"LATIN4", KIND_CODE_PAGE, 28594, C1_IS_TEXT, NULL},
    {"ISO-8859-5", KIND_CODE_PAGE, 28595, C1_IS_TEXT, NULL},
    {"ISO8859-5", KIND_CODE_PAGE, 28595, C1_IS_TEXT, NULL},
    {"ISO_8859-5", KIND_CODE_PAGE, 28595, C1_IS_TEXT, NULL},
    {"CYRILLIC", KIND_CODE_PAGE, 28595, C1_IS_TEXT, NULL},
    {"ISO-8859-6", KIND_CODE_PAGE, 28596, C1_IS_TEXT, NULL},
    {"ISO8859-6", KIND_CODE_PAGE, 28596, C1_IS_TEXT, NULL},
    {"ISO_8859-6", KIND_CODE_PAGE, 28596, C1_IS_TEXT, NULL},
    {"ARABIC", KIND_CODE_PAGE, 28596, C1_IS_TEXT, NULL},
    {"ISO-8859-7", KIND_CODE_PAGE, 28597, C1_IS_TEXT, NULL},
    {"ISO8859-7", KIND_CODE_PAGE, 28597, C1_IS_TEXT, NULL},
    {"ISO_8859-7", KIND_CODE_PAGE, 28597, C1_IS_TEXT, NULL},
    {"GREEK", KIND_CODE_PAGE, 28597, C1_IS_TEXT, NULL},
    {"ISO-8859-8", KIND_CODE_PAGE, 28598, C1_IS_TEXT, NULL},
    {"ISO8859-8", KIND_CODE_PAGE, 28598, C1_IS_TEXT, NULL},
    {"ISO_8859-8", KIND_CODE_PAGE, 28598, C1_IS_TEXT, NULL},
    {"HEBREW", KIND_CODE_PAGE, 28598, C1_IS_TEXT, NULL},
    {"ISO-8859-9", KIND_CODE_PAGE, 28599, C1_IS_TEXT, NULL},
    {"ISO8859-9", KIND_CODE_PAGE, 28599, C1_IS_TEXT, NULL},
    {"ISO_8859-9", KIND_CODE_PAGE, 28599, C1_IS_TEXT, NULL},
    {"LATIN5", KIND_CODE_PAGE, 28599, C1_IS_TEXT, NULL},
    {"ISO-8859-13", KIND_CODE_PAGE, 28603, C1_IS_TEXT, NULL},
    {"ISO8859-13", KIND_CODE_PAGE, 28603, C1_IS_TEXT, NULL},
    {"ISO_8859-13", KIND_CODE_PAGE, 28603, C1_IS_TEXT, NULL},
    {"LATIN7", KIND_CODE_PAGE, 28603, C1_IS_TEXT, NULL},
    {"ISO-8859-15", KIND_CODE_PAGE, 28605, C1_IS_TEXT, NULL},
    {"ISO8859-15", KIND_CODE_PAGE, 28605, C1_IS_TEXT, NULL},
    {"ISO_8859-15", KIND_CODE_PAGE, 28605, C1_IS_TEXT, NULL},
    {"LATIN-9", KIND_CODE_PAGE, 28605, C1_IS_TEXT, NULL},
    {"LATIN9", KIND_CODE_PAGE, 28605, C1_IS_TEXT, NULL},
    {"ISO-8859-10", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_10},
    {"ISO8859-10", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_10},
    {"ISO_8859-10", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_10},
    {"LATIN6", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_10},
    {"ISO-8859-11", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_11},
    {"ISO8859-11", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_11},
    {"ISO_8859-11", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_11},
    {"ISO-8859-14", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_14},
    {"ISO8859-14", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_14},
    {"ISO_8859-14", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_14},
    {"LATIN8", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_14},
    {"ISO-8859-16", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_16},
    {"ISO8859-16", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_16},
    {"ISO_8859-16", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_16},
    {"LATIN10", KIND_CODE_PAGE, 0, C1_IS_TEXT, iso8859_16},
    {"IBM437", KIND_CODE_PAGE, 437, 0, NULL},
    {"CP437", KIND_CODE_PAGE, 437, 0, NULL},
    {"IBM850", KIND_CODE_PAGE, 850, 0, NULL},
    {"CP850", KIND_CODE_PAGE, 850, 0, NULL},
    {"IBM852", KIND_CODE_PAGE, 852, 0, NULL},
    {"CP852", KIND_CODE_PAGE, 852, 0, NULL},
    {"IBM866", KIND_CODE_PAGE, 866, 0, NULL},
    {"CP866", KIND_CODE_PAGE, 866, 0, NULL},
    {"KOI8-R", KIND_CODE_PAGE, 20866, 0, NULL},
    {"KOI8-U", KIND_CODE_PAGE, 21866, 0, NULL},
    {"IBM037", KIND_CODE_PAGE, 37, C1_IS_TEXT, NULL},
    {"CP037", KIND_CODE_PAGE, 37, C1_IS_TEXT, NULL},
    {"IBM500", KIND_CODE_PAGE, 500, C1_IS_TEXT, NULL},
    {"CP500", KIND_CODE_PAGE, 500, C1_IS_TEXT, NULL},
    {"SHIFT_JIS", KIND_CODE_PAGE, 932, 0, NULL},
    {"SHIFT-JIS", KIND_CODE_PAGE, 932, 0, NULL},
    {"SJIS", KIND_CODE_PAGE, 932, 0, NULL},
    {"MS_KANJI", KIND_CODE_PAGE, 932, 0, NULL},
    {"CSSHIFTJIS", KIND_CODE_PAGE, 932, 0, NULL},
    {"CP932", KIND_CODE_PAGE, 932, 0, NULL},
    {"WINDOWS-31J", KIND_CODE_PAGE, 932, 0, NULL},
    {"GBK", KIND_CODE_PAGE, 936, 0, NULL},
    {"CP936", KIND_CODE_PAGE, 936, 0, NULL},
    {"GB2312", KIND_CODE_PAGE, 936, 0, NULL},
    {"EUC-CN", KIND_CODE_PAGE, 936, 0, NULL},
    {"EUCCN", KIND_CODE_PAGE, 936, 0, NULL},
    {"EUC-KR", KIND_CODE_PAGE, 949, 0, NULL},
    {"EUCKR", KIND_CODE_PAGE, 949, 0, NULL},
    {"CP949", KIND_CODE_PAGE, 949, 0, NULL},
    {"UHC", KIND_CODE_PAGE, 949, 0, NULL},
    {"BIG5", KIND_CODE_PAGE, 950, 0, NULL},
    {"BIG-5", KIND_CODE_PAGE, 950, 0, NULL},
    {"CP950", KIND_CODE_PAGE, 950, 0, NULL},
};

#define NO_UNIT 0xFFFFu      /* a byte that is no character by itself */
/* Lies above LAST_CODE_POINT, so it cannot be mistaken for a character that a reader accepted. */
#define NOTHING 0xFFFFFFFFul /* a byte order mark: consumed, nothing to write */
#define LAST_CODE_POINT 0x10FFFFul

/* One end of a conversion. */
struct side {
    enum kind kind;
    UINT code_page;
    int flags;
    unsigned short single[256]; /* the character of each one-byte sequence, or NO_UNIT */
    unsigned char lead[256];    /* starts a two-byte sequence */
    /* Guards the call to WideCharToMultiByte. It stays 0 for sides built from a table, whose
       code_page of 0 would otherwise select the system's default code page. */
    int double_byte;            /* some byte is a lead byte */
    int byte_order_done;        /* UTF-32: the byte order mark read or written */
    int little_endian;          /* UTF-32 input after its byte order mark */
};

/* What an iconv_t points to. Both sides are held by value and own no other memory, so one free
   releases everything. The byte order state changes during a conversion, so two threads must not
   use one converter at the same time. */
struct converter {
    struct side from, to;
};

/* Compares whole names, ignoring case, so "utf-8" is found but a name with a suffix such as
   "UTF-8//IGNORE" is not. A null or unknown name gives NULL, which iconv_open turns into EINVAL. */
static const struct encoding *find_encoding(const char *name) {
    size_t i;
    if (!name)
        return NULL;
    for (i = 0; i < sizeof encodings / sizeof encodings[0]; ++i)
        if (_stricmp(encodings[i].name, name) == 0)
            return &encodings[i];
    return NULL;
}

/* Surrogates are halves of a UTF-16 pair and no characters by themselves; the UTF-8, UTF-32 and
   code page readers all refuse them. */
static int is_surrogate(unsigned long c) { return c >= 0xD800 && c <= 0xDFFF; }

/* Windows' stand-ins for bytes its code page leaves unassigned. */
static int is_stand_in(const struct side *s, unsigned long c) {
    /* Private-use characters are refused for every code page side, whatever its flags. */
    if (c >= 0xE000 && c <= 0xF8FF)
        return 1;
    /* The C1 range depends on the flag. Under windows-1252 the byte 0x81 comes back from Windows
       as U+0081 and is refused, while ISO-8859-2 has C1_IS_TEXT and keeps U+0081 as a character. */
    return !(s->flags & C1_IS_TEXT) && c >= 0x80 && c <= 0x9F;
}

/* Builds the byte tables by asking Windows about each byte once, so that one-byte characters need
   no system call later. Returns 0 when the code page is not installed or has sequences longer than
   two bytes, which the readers and writers here cannot handle. */
static int open_code_page(struct side *s) {
    CPINFO info;
    int b, r;
    if (!IsValidCodePage(s->code_page) || !GetCPInfo(s->code_page, &info) || info.MaxCharSize > 2)
        return 0;
    memset(s->lead, 0, sizeof s->lead);
    /* LeadByte holds pairs of first and last byte, both inclusive, and ends at a zero pair. Code
       page 932, for example, gives 0x81 to 0x9F and 0xE0 to 0xFC. The lead table must be complete
       before the next loop, which skips lead bytes. */
    for (r = 0; r + 1 < MAX_LEADBYTES && info.LeadByte[r]; r += 2)
        for (b = info.LeadByte[r]; b <= info.LeadByte[r + 1]; ++b)
            s->lead[b] = 1, s->double_byte = 1;
    for (b = 0; b < 256; ++b) {
        const char byte = (char)b;
        WCHAR unit = 0;
        s->single[b] = NO_UNIT;
        if (!s->lead[b] && MultiByteToWideChar(s->code_page, MB_ERR_INVALID_CHARS, &byte, 1, &unit, 1) == 1 &&
            !is_stand_in(s, unit))
            s->single[b] = unit;
    }
    return 1;
}

/* Fills the same single table that open_code_page fills, so reading and writing need no separate
   path for these encodings. Bytes below 0xA0 map to themselves; in iso8859_11 the byte 0xDF takes
   index 63 and becomes U+0E3F, while 0xDB finds 0 and becomes NO_UNIT. */
static void open_table(struct side *s, const unsigned short *high) {
    int b;
    for (b = 0; b < 256; ++b)
        s->single[b] = b < 0xA0 ? (unsigned short)b : high[b - 0xA0] ? high[b - 0xA0] : NO_UNIT;
}

static int open_side(struct side *s, const struct encoding *e) {
    /* The zeroing matters beyond tidiness: a table side relies on its empty lead array and zero
       double_byte, and a UTF-32 side starts with its byte order mark still to come. */
    memset(s, 0, sizeof *s);
    s->kind = e->kind;
    s->code_page = e->code_page;
    s->flags = e->flags;
    if (e->high) {
        open_table(s, e->high);
        return 1;
    }
    /* UTF-8 and UTF-32 need no tables and always open; only a code page can fail here. */
    return s->kind != KIND_CODE_PAGE || open_code_page(s);
}

/* ---- Reading one character: bytes consumed, 0 when the input ends inside it, -1 when the
 * bytes are no character. */

static int read_utf8(const unsigned char *p, size_t n, unsigned long *c) {
    /* The smallest value each sequence length may carry, indexed by length. A smaller one is an
       overlong form, such as E0 80 80 for U+0000, and is refused. */
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    int length, i;
    unsigned long value;
    if (p[0] < 0x80) {
        *c = p[0];
        return 1;
    }
    /* C0 and C1 are left out because they could only start overlong forms, and F5 and above
       because they would pass the last code point. */
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        length = 2, value = p[0] & 0x1Fu;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF)
        length = 3, value = p[0] & 0x0Fu;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4)
        length = 4, value = p[0] & 0x07u;
    else
        return -1;
    /* Bytes are checked in order, so a wrong byte is reported as such even if the input is also
       short. E2 alone gives 0 and may be completed by more input; E2 41 gives -1 at once. */
    for (i = 1; i < length; ++i) {
        if ((size_t)i >= n)
            return 0;
        if ((p[i] & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    /* Catches what the first byte alone cannot show: F4 90 80 80 comes to 0x110000 and ED A0 80 to
       the surrogate 0xD800. */
    if (value < least[length] || value > LAST_CODE_POINT || is_surrogate(value))
        return -1;
    *c = value;
    return length;
}

/* Takes four bytes at a time. The explicit BE and LE kinds have a fixed order and pass U+FEFF on
   as a character; only KIND_UTF32 treats a leading one as a mark. */
static int read_utf32(struct side *s, const unsigned char *p, size_t n, unsigned long *c) {
    int little = s->kind == KIND_UTF32LE;
    if (n < 4)
        return 0;
    if (s->kind == KIND_UTF32) {
        if (!s->byte_order_done) {
            /* Set whether or not a mark is found, so only the first four bytes can be a mark and a
               later U+FEFF is text. With fewer than four bytes the function has already returned,
               leaving the question open for the next call. */
            s->byte_order_done = 1;
            if (p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0)
                s->little_endian = 1;
            if ((p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) ||
                (p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF)) {
                *c = NOTHING;
                return 4;
            }
        }
        /* Without a mark this is 0, meaning big-endian. The unmarked bytes 41 00 00 00 then read
           as 0x41000000, which is above the last code point and stops the conversion. */
        little = s->little_endian;
    }
    *c = little ? ((unsigned long)p[3] << 24 | (unsigned long)p[2] << 16 | (unsigned long)p[1] << 8 | p[0])
                : ((unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3]);
    return (*c > LAST_CODE_POINT || is_surrogate(*c)) ? -1 : 4;
}

/* A byte that is no lead byte is answered from the table alone; Windows is asked only about
   two-byte sequences. */
static int read_code_page(const struct side *s, const unsigned char *p, size_t n, unsigned long *c) {
    WCHAR units[2];
    int count;
    if (!s->lead[p[0]]) {
        if (s->single[p[0]] == NO_UNIT)
            return -1;
        *c = s->single[p[0]];
        return 1;
    }
    /* A lead byte at the end of the input is an unfinished character, not an error in the bytes;
       the caller may supply the second byte later. */
    if (n < 2)
        return 0;
    count = MultiByteToWideChar(s->code_page, MB_ERR_INVALID_CHARS, (const char *)p, 2, units, 2);
    /* Windows answers in UTF-16, so the pair may give one unit or a surrogate pair. D840 DC0B
       becomes 0x10000 + (0x40 << 10) + 0x0B, which is U+2000B. A failed call returns 0 and ends in
       the last branch. */
    if (count == 1 && !is_surrogate(units[0]))
        *c = units[0];
    else if (count == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        *c = 0x10000ul + (((unsigned long)units[0] - 0xD800) << 10) + ((unsigned long)units[1] - 0xDC00);
    else
        return -1;
    /* Repeats for double-byte sequences the test open_code_page made for single bytes, since
       Windows maps some of these to private-use characters as well. */
    return is_stand_in(s, *c) ? -1 : 2;
}

/* The side is not const because reading UTF-32 records the byte order in it. */
static int read_char(struct side *s, const unsigned char *p, size_t n, unsigned long *c) {
    switch (s->kind) {
    case KIND_UTF8:
        return read_utf8(p, n, c);
    case KIND_CODE_PAGE:
        return read_code_page(s, p, n, c);
    default:
        return read_utf32(s, p, n, c);
    }
}

/* ---- Writing one character: bytes written, 0 when they do not fit, -1 when the encoding
 * has no such character. */

static int write_utf8(unsigned long c, unsigned char *out, size_t room) {
    const int length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    static const unsigned char first[] = {0, 0, 0xC0, 0xE0, 0xF0};
    int i;
    if ((size_t)length > room)
        return 0;
    if (length == 1) {
        out[0] = (unsigned char)c;
        return 1;
    }
    /* Fills from the last byte back, six bits at a time, so that what remains of c fits beside the
       length marker. U+20AC gives AC, then 82, and the remaining 2 joins 0xE0 to make E2. */
    for (i = length - 1; i > 0; --i, c >>= 6)
        out[i] = (unsigned char)(0x80 | (c & 0x3F));
    out[0] = (unsigned char)(first[length] | c);
    return length;
}

/* Takes the bytes from the lowest up and places them from the front for little-endian or from the
   back for big-endian. */
static void put_utf32(unsigned long c, int little, unsigned char *out) {
    int i;
    for (i = 0; i < 4; ++i)
        out[little ? i : 3 - i] = (unsigned char)(c >> (8 * i));
}

static int write_utf32(struct side *s, unsigned long c, unsigned char *out, size_t room) {
    /* Plain UTF-32 output starts with a big-endian mark, written together with the first
       character. Empty input therefore produces no mark. */
    const int mark = s->kind == KIND_UTF32 && !s->byte_order_done;
    /* Room for the mark and the character is required together, before any state changes. If only
       4 bytes are free, nothing is written and the mark is still due when the caller retries with
       more room. */
    if (room < (size_t)(mark ? 8 : 4))
        return 0;
    if (mark) {
        put_utf32(0xFEFF, 0, out);
        s->byte_order_done = 1;
        put_utf32(c, 0, out + 4);
        return 8;
    }
    put_utf32(c, s->kind == KIND_UTF32LE, out);
    return 4;
}

static int write_code_page(const struct side *s, unsigned long c, unsigned char *out, size_t room) {
    WCHAR units[2];
    char bytes[4];
    BOOL defaulted = FALSE;
    int count, b;
    /* The same refusal as on reading, so a private-use character does not get out through a
       two-byte sequence that read_code_page would reject. */
    if (is_stand_in(s, c))
        return -1;
    for (b = 0; b < 256; ++b)
        if (s->single[b] == c) {
            if (room < 1)
                return 0;
            out[0] = (unsigned char)b;
            return 1;
        }
    /* In a single-byte encoding the table is the whole repertoire, so a character not found there
       does not exist. */
    if (!s->double_byte)
        return -1;
    if (c >= 0x10000) {
        /* Splits the character into a UTF-16 pair: U+2000B leaves 0x1000B, whose upper part 0x40
           gives D840 and whose lower ten bits 0x0B give DC0B. */
        units[0] = (WCHAR)(0xD800 + ((c - 0x10000) >> 10));
        units[1] = (WCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        units[0] = (WCHAR)c;
    }
    /* WC_NO_BEST_FIT_CHARS stops Windows from choosing a merely similar character, and defaulted
       reports that it put in its replacement character. Without both, text could be changed
       silently. */
    count = WideCharToMultiByte(s->code_page, WC_NO_BEST_FIT_CHARS, units, c >= 0x10000 ? 2 : 1, bytes, sizeof bytes,
                                NULL, &defaulted);
    /* Only a two-byte result is wanted here, and its first byte must be one that read_code_page
       takes as a lead byte, or the output would be read back as two separate characters. */
    if (count != 2 || defaulted || !s->lead[(unsigned char)bytes[0]])
        return -1;
    /* Checked last, so a character the encoding lacks gives -1 even when the output is full, and
       the caller does not enlarge its buffer in vain. */
    if (room < 2)
        return 0;
    memcpy(out, bytes, 2);
    return 2;
}

static int write_char(struct side *s, unsigned long c, unsigned char *out, size_t room) {
    switch (s->kind) {
    case KIND_UTF8:
        return write_utf8(c, out, room);
    case KIND_CODE_PAGE:
        return write_code_page(s, c, out, room);
    default:
        return write_utf32(s, c, out, room);
    }
}

/* ---- The interface -------------------------------------------------------------------- */

iconv_t iconv_open(const char *tocode, const char *fromcode) {
    const struct encoding *to = find_encoding(tocode), *from = find_encoding(fromcode);
    struct converter *cv;
    /* One side must be UTF-8, so a pair such as ISO-8859-2 to UTF-32 is refused although both
       names are known. UTF-8 to UTF-8 is allowed and amounts to a checked copy. */
    if (!to || !from || (to->kind != KIND_UTF8 && from->kind != KIND_UTF8)) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    cv = (struct converter *)malloc(sizeof *cv);
    if (!cv) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
    /* An encoding in the table can still fail here if Windows lacks its code page; the caller sees
       the same EINVAL as for an unknown name. */
    if (!open_side(&cv->from, from) || !open_side(&cv->to, to)) {
        free(cv);
        errno = EINVAL;
        return (iconv_t)-1;
    }
    return cv;
}

size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    struct converter *cv = (struct converter *)cd;
    if (cd == (iconv_t)-1 || !cd) {
        errno = EBADF;
        return (size_t)-1;
    }
    /* Returns both sides to the start of a stream, so the next UTF-32 input may begin with a mark
       and the next UTF-32 output gets one. The tables stay as they are, and nothing is written to
       the output. */
    if (!inbuf || !*inbuf) {
        cv->from.byte_order_done = cv->to.byte_order_done = 0;
        cv->from.little_endian = 0;
        return 0;
    }
    while (*inbytesleft > 0) {
        unsigned long c = 0;
        const int used = read_char(&cv->from, (const unsigned char *)*inbuf, *inbytesleft, &c);
        int made = 0;
        if (used <= 0) {
            /* A cut-off character gives EINVAL with its bytes left unconsumed; the caller should
               pass them again, followed by the rest. */
            errno = used == 0 ? EINVAL : EILSEQ;
            return (size_t)-1;
        }
        /* A byte order mark advances the input by 4 and leaves made at 0, so the output stays
           where it was. */
        if (c != NOTHING) {
            made = write_char(&cv->to, c, (unsigned char *)*outbuf, *outbytesleft);
            /* On failure the current character counts as unread, while those before it stay
               converted. After E2BIG the caller can go on from the updated pointers with more
               room. */
            if (made <= 0) {
                errno = made == 0 ? E2BIG : EILSEQ;
                return (size_t)-1;
            }
        }
        *inbuf += used;
        *inbytesleft -= (size_t)used;
        *outbuf += made;
        *outbytesleft -= (size_t)made;
    }
    /* Always 0 on success, since no character is ever replaced by an approximation that would need
       counting. */
    return 0;
}

int iconv_close(iconv_t cd) {
    /* iconv_open's failure value is not a heap pointer and must not reach free. After a successful
       close the handle is dead, and a second close would free it twice. */
    if (cd == (iconv_t)-1 || !cd) {
        errno = EBADF;
        return -1;
    }
    free(cd);
    return 0;
}
