/* iconv for libxml2 on Windows: UTF-8 to and from Windows' code pages and UTF-32, strict in
 * both directions. Invariant: a character either converts exactly or stops the conversion. */
#include "iconv.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>

enum kind { KIND_UTF8, KIND_CODE_PAGE, KIND_UTF32BE, KIND_UTF32LE, KIND_UTF32 };

/* Code pages whose bytes 0x80 to 0x9F are the C1 control characters (the ISO 8859 family)
 * or EBCDIC controls. Windows' own code pages fill unassigned bytes with C1 controls or
 * private-use characters, which the code page's definition does not have: refused. */
#define C1_IS_TEXT 1

struct encoding {
    const char *name;
    enum kind kind;
    unsigned code_page;
    int flags;
};

/* The names libxml2 and the GNU C library accept for each encoding, upper case. */
static const struct encoding encodings[] = {
    {"UTF-8", KIND_UTF8, 0, 0}, {"UTF8", KIND_UTF8, 0, 0},
    {"UTF-32", KIND_UTF32, 0, 0}, {"UTF-32BE", KIND_UTF32BE, 0, 0}, {"UTF-32LE", KIND_UTF32LE, 0, 0},
    {"UCS-4", KIND_UTF32BE, 0, 0}, {"UCS4", KIND_UTF32BE, 0, 0}, {"ISO-10646-UCS-4", KIND_UTF32BE, 0, 0},
    {"UCS-4BE", KIND_UTF32BE, 0, 0}, {"UCS-4LE", KIND_UTF32LE, 0, 0},
    {"WINDOWS-1250", KIND_CODE_PAGE, 1250, 0}, {"CP1250", KIND_CODE_PAGE, 1250, 0}, {"MS-EE", KIND_CODE_PAGE, 1250, 0},
    {"WINDOWS-1251", KIND_CODE_PAGE, 1251, 0}, {"CP1251", KIND_CODE_PAGE, 1251, 0}, {"MS-CYRL", KIND_CODE_PAGE, 1251, 0},
    {"WINDOWS-1252", KIND_CODE_PAGE, 1252, 0}, {"CP1252", KIND_CODE_PAGE, 1252, 0}, {"MS-ANSI", KIND_CODE_PAGE, 1252, 0},
    {"WINDOWS-1253", KIND_CODE_PAGE, 1253, 0}, {"CP1253", KIND_CODE_PAGE, 1253, 0}, {"MS-GREEK", KIND_CODE_PAGE, 1253, 0},
    {"WINDOWS-1254", KIND_CODE_PAGE, 1254, 0}, {"CP1254", KIND_CODE_PAGE, 1254, 0}, {"MS-TURK", KIND_CODE_PAGE, 1254, 0},
    {"WINDOWS-1255", KIND_CODE_PAGE, 1255, 0}, {"CP1255", KIND_CODE_PAGE, 1255, 0}, {"MS-HEBR", KIND_CODE_PAGE, 1255, 0},
    {"WINDOWS-1256", KIND_CODE_PAGE, 1256, 0}, {"CP1256", KIND_CODE_PAGE, 1256, 0}, {"MS-ARAB", KIND_CODE_PAGE, 1256, 0},
    {"WINDOWS-1257", KIND_CODE_PAGE, 1257, 0}, {"CP1257", KIND_CODE_PAGE, 1257, 0}, {"WINBALTRIM", KIND_CODE_PAGE, 1257, 0},
    {"WINDOWS-1258", KIND_CODE_PAGE, 1258, 0}, {"CP1258", KIND_CODE_PAGE, 1258, 0},
    {"WINDOWS-874", KIND_CODE_PAGE, 874, 0}, {"CP874", KIND_CODE_PAGE, 874, 0},
    {"ISO-8859-2", KIND_CODE_PAGE, 28592, C1_IS_TEXT}, {"ISO8859-2", KIND_CODE_PAGE, 28592, C1_IS_TEXT},
    {"ISO_8859-2", KIND_CODE_PAGE, 28592, C1_IS_TEXT}, {"LATIN2", KIND_CODE_PAGE, 28592, C1_IS_TEXT},
    {"ISO-8859-3", KIND_CODE_PAGE, 28593, C1_IS_TEXT}, {"ISO8859-3", KIND_CODE_PAGE, 28593, C1_IS_TEXT},
    {"ISO_8859-3", KIND_CODE_PAGE, 28593, C1_IS_TEXT}, {"LATIN3", KIND_CODE_PAGE, 28593, C1_IS_TEXT},
    {"ISO-8859-4", KIND_CODE_PAGE, 28594, C1_IS_TEXT}, {"ISO8859-4", KIND_CODE_PAGE, 28594, C1_IS_TEXT},
    {"ISO_8859-4", KIND_CODE_PAGE, 28594, C1_IS_TEXT}, {"LATIN4", KIND_CODE_PAGE, 28594, C1_IS_TEXT},
    {"ISO-8859-5", KIND_CODE_PAGE, 28595, C1_IS_TEXT}, {"ISO8859-5", KIND_CODE_PAGE, 28595, C1_IS_TEXT},
    {"ISO_8859-5", KIND_CODE_PAGE, 28595, C1_IS_TEXT}, {"CYRILLIC", KIND_CODE_PAGE, 28595, C1_IS_TEXT},
    {"ISO-8859-6", KIND_CODE_PAGE, 28596, C1_IS_TEXT}, {"ISO8859-6", KIND_CODE_PAGE, 28596, C1_IS_TEXT},
    {"ISO_8859-6", KIND_CODE_PAGE, 28596, C1_IS_TEXT}, {"ARABIC", KIND_CODE_PAGE, 28596, C1_IS_TEXT},
    {"ISO-8859-7", KIND_CODE_PAGE, 28597, C1_IS_TEXT}, {"ISO8859-7", KIND_CODE_PAGE, 28597, C1_IS_TEXT},
    {"ISO_8859-7", KIND_CODE_PAGE, 28597, C1_IS_TEXT}, {"GREEK", KIND_CODE_PAGE, 28597, C1_IS_TEXT},
    {"ISO-8859-8", KIND_CODE_PAGE, 28598, C1_IS_TEXT}, {"ISO8859-8", KIND_CODE_PAGE, 28598, C1_IS_TEXT},
    {"ISO_8859-8", KIND_CODE_PAGE, 28598, C1_IS_TEXT}, {"HEBREW", KIND_CODE_PAGE, 28598, C1_IS_TEXT},
    {"ISO-8859-9", KIND_CODE_PAGE, 28599, C1_IS_TEXT}, {"ISO8859-9", KIND_CODE_PAGE, 28599, C1_IS_TEXT},
    {"ISO_8859-9", KIND_CODE_PAGE, 28599, C1_IS_TEXT}, {"LATIN5", KIND_CODE_PAGE, 28599, C1_IS_TEXT},
    {"ISO-8859-13", KIND_CODE_PAGE, 28603, C1_IS_TEXT}, {"ISO8859-13", KIND_CODE_PAGE, 28603, C1_IS_TEXT},
    {"ISO_8859-13", KIND_CODE_PAGE, 28603, C1_IS_TEXT}, {"LATIN7", KIND_CODE_PAGE, 28603, C1_IS_TEXT},
    {"ISO-8859-15", KIND_CODE_PAGE, 28605, C1_IS_TEXT}, {"ISO8859-15", KIND_CODE_PAGE, 28605, C1_IS_TEXT},
    {"ISO_8859-15", KIND_CODE_PAGE, 28605, C1_IS_TEXT}, {"LATIN-9", KIND_CODE_PAGE, 28605, C1_IS_TEXT},
    {"LATIN9", KIND_CODE_PAGE, 28605, C1_IS_TEXT},
    {"IBM437", KIND_CODE_PAGE, 437, 0}, {"CP437", KIND_CODE_PAGE, 437, 0},
    {"IBM850", KIND_CODE_PAGE, 850, 0}, {"CP850", KIND_CODE_PAGE, 850, 0},
    {"IBM852", KIND_CODE_PAGE, 852, 0}, {"CP852", KIND_CODE_PAGE, 852, 0},
    {"IBM866", KIND_CODE_PAGE, 866, 0}, {"CP866", KIND_CODE_PAGE, 866, 0},
    {"KOI8-R", KIND_CODE_PAGE, 20866, 0}, {"KOI8-U", KIND_CODE_PAGE, 21866, 0},
    {"IBM037", KIND_CODE_PAGE, 37, C1_IS_TEXT}, {"CP037", KIND_CODE_PAGE, 37, C1_IS_TEXT},
    {"IBM500", KIND_CODE_PAGE, 500, C1_IS_TEXT}, {"CP500", KIND_CODE_PAGE, 500, C1_IS_TEXT},
    {"SHIFT_JIS", KIND_CODE_PAGE, 932, 0}, {"SHIFT-JIS", KIND_CODE_PAGE, 932, 0}, {"SJIS", KIND_CODE_PAGE, 932, 0},
    {"MS_KANJI", KIND_CODE_PAGE, 932, 0}, {"CSSHIFTJIS", KIND_CODE_PAGE, 932, 0}, {"CP932", KIND_CODE_PAGE, 932, 0},
    {"WINDOWS-31J", KIND_CODE_PAGE, 932, 0},
    {"GBK", KIND_CODE_PAGE, 936, 0}, {"CP936", KIND_CODE_PAGE, 936, 0}, {"GB2312", KIND_CODE_PAGE, 936, 0},
    {"EUC-CN", KIND_CODE_PAGE, 936, 0}, {"EUCCN", KIND_CODE_PAGE, 936, 0},
    {"EUC-KR", KIND_CODE_PAGE, 949, 0}, {"EUCKR", KIND_CODE_PAGE, 949, 0}, {"CP949", KIND_CODE_PAGE, 949, 0},
    {"UHC", KIND_CODE_PAGE, 949, 0},
    {"BIG5", KIND_CODE_PAGE, 950, 0}, {"BIG-5", KIND_CODE_PAGE, 950, 0}, {"CP950", KIND_CODE_PAGE, 950, 0},
};

#define NO_UNIT 0xFFFFu       /* a byte that is no character by itself */
#define NOTHING 0xFFFFFFFFul  /* a byte order mark: consumed, nothing to write */
#define LAST_CODE_POINT 0x10FFFFul

/* One end of a conversion. */
struct side {
    enum kind kind;
    UINT code_page;
    int flags;
    unsigned short single[256]; /* the character of each one-byte sequence, or NO_UNIT */
    unsigned char lead[256];    /* starts a two-byte sequence */
    int double_byte;            /* some byte is a lead byte */
    int byte_order_done;        /* UTF-32: the byte order mark read or written */
    int little_endian;          /* UTF-32 input after its byte order mark */
};

struct converter {
    struct side from, to;
};

static const struct encoding *find_encoding(const char *name) {
    size_t i;
    if (!name)
        return NULL;
    for (i = 0; i < sizeof encodings / sizeof encodings[0]; ++i)
        if (_stricmp(encodings[i].name, name) == 0)
            return &encodings[i];
    return NULL;
}

static int is_surrogate(unsigned long c) { return c >= 0xD800 && c <= 0xDFFF; }

/* Windows' stand-ins for bytes its code page leaves unassigned. */
static int is_stand_in(const struct side *s, unsigned long c) {
    if (c >= 0xE000 && c <= 0xF8FF)
        return 1;
    return !(s->flags & C1_IS_TEXT) && c >= 0x80 && c <= 0x9F;
}

static int open_code_page(struct side *s) {
    CPINFO info;
    int b, r;
    if (!IsValidCodePage(s->code_page) || !GetCPInfo(s->code_page, &info) || info.MaxCharSize > 2)
        return 0;
    memset(s->lead, 0, sizeof s->lead);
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

static int open_side(struct side *s, const struct encoding *e) {
    memset(s, 0, sizeof *s);
    s->kind = e->kind;
    s->code_page = e->code_page;
    s->flags = e->flags;
    return s->kind != KIND_CODE_PAGE || open_code_page(s);
}

/* ---- Reading one character: bytes consumed, 0 when the input ends inside it, -1 when the
 * bytes are no character. */

static int read_utf8(const unsigned char *p, size_t n, unsigned long *c) {
    static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
    int length, i;
    unsigned long value;
    if (p[0] < 0x80) {
        *c = p[0];
        return 1;
    }
    if (p[0] >= 0xC2 && p[0] <= 0xDF)
        length = 2, value = p[0] & 0x1Fu;
    else if (p[0] >= 0xE0 && p[0] <= 0xEF)
        length = 3, value = p[0] & 0x0Fu;
    else if (p[0] >= 0xF0 && p[0] <= 0xF4)
        length = 4, value = p[0] & 0x07u;
    else
        return -1;
    for (i = 1; i < length; ++i) {
        if ((size_t)i >= n)
            return 0;
        if ((p[i] & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (p[i] & 0x3Fu);
    }
    if (value < least[length] || value > LAST_CODE_POINT || is_surrogate(value))
        return -1;
    *c = value;
    return length;
}

static int read_utf32(struct side *s, const unsigned char *p, size_t n, unsigned long *c) {
    int little = s->kind == KIND_UTF32LE;
    if (n < 4)
        return 0;
    if (s->kind == KIND_UTF32) {
        if (!s->byte_order_done) {
            s->byte_order_done = 1;
            if (p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0)
                s->little_endian = 1;
            if ((p[0] == 0xFF && p[1] == 0xFE && p[2] == 0 && p[3] == 0) ||
                (p[0] == 0 && p[1] == 0 && p[2] == 0xFE && p[3] == 0xFF)) {
                *c = NOTHING;
                return 4;
            }
        }
        little = s->little_endian;
    }
    *c = little ? ((unsigned long)p[3] << 24 | (unsigned long)p[2] << 16 | (unsigned long)p[1] << 8 | p[0])
                : ((unsigned long)p[0] << 24 | (unsigned long)p[1] << 16 | (unsigned long)p[2] << 8 | p[3]);
    return (*c > LAST_CODE_POINT || is_surrogate(*c)) ? -1 : 4;
}

static int read_code_page(const struct side *s, const unsigned char *p, size_t n, unsigned long *c) {
    WCHAR units[2];
    int count;
    if (!s->lead[p[0]]) {
        if (s->single[p[0]] == NO_UNIT)
            return -1;
        *c = s->single[p[0]];
        return 1;
    }
    if (n < 2)
        return 0;
    count = MultiByteToWideChar(s->code_page, MB_ERR_INVALID_CHARS, (const char *)p, 2, units, 2);
    if (count == 1 && !is_surrogate(units[0]))
        *c = units[0];
    else if (count == 2 && units[0] >= 0xD800 && units[0] <= 0xDBFF && units[1] >= 0xDC00 && units[1] <= 0xDFFF)
        *c = 0x10000ul + (((unsigned long)units[0] - 0xD800) << 10) + ((unsigned long)units[1] - 0xDC00);
    else
        return -1;
    return is_stand_in(s, *c) ? -1 : 2;
}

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
    for (i = length - 1; i > 0; --i, c >>= 6)
        out[i] = (unsigned char)(0x80 | (c & 0x3F));
    out[0] = (unsigned char)(first[length] | c);
    return length;
}

static void put_utf32(unsigned long c, int little, unsigned char *out) {
    int i;
    for (i = 0; i < 4; ++i)
        out[little ? i : 3 - i] = (unsigned char)(c >> (8 * i));
}

static int write_utf32(struct side *s, unsigned long c, unsigned char *out, size_t room) {
    const int mark = s->kind == KIND_UTF32 && !s->byte_order_done;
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
    if (is_stand_in(s, c))
        return -1;
    for (b = 0; b < 256; ++b)
        if (s->single[b] == c) {
            if (room < 1)
                return 0;
            out[0] = (unsigned char)b;
            return 1;
        }
    if (!s->double_byte)
        return -1;
    if (c >= 0x10000) {
        units[0] = (WCHAR)(0xD800 + ((c - 0x10000) >> 10));
        units[1] = (WCHAR)(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
        units[0] = (WCHAR)c;
    }
    count = WideCharToMultiByte(s->code_page, WC_NO_BEST_FIT_CHARS, units, c >= 0x10000 ? 2 : 1, bytes,
                                sizeof bytes, NULL, &defaulted);
    if (count != 2 || defaulted || !s->lead[(unsigned char)bytes[0]])
        return -1;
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
    if (!to || !from || (to->kind != KIND_UTF8 && from->kind != KIND_UTF8)) {
        errno = EINVAL;
        return (iconv_t)-1;
    }
    cv = (struct converter *)malloc(sizeof *cv);
    if (!cv) {
        errno = ENOMEM;
        return (iconv_t)-1;
    }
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
            errno = used == 0 ? EINVAL : EILSEQ;
            return (size_t)-1;
        }
        if (c != NOTHING) {
            made = write_char(&cv->to, c, (unsigned char *)*outbuf, *outbytesleft);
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
    return 0;
}

int iconv_close(iconv_t cd) {
    if (cd == (iconv_t)-1 || !cd) {
        errno = EBADF;
        return -1;
    }
    free(cd);
    return 0;
}
