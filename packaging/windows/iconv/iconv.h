/* The iconv interface libxml2 converts document encodings through, for Windows, where no
 * C library provides it: conversions between UTF-8 and Windows' code pages. */
#ifndef QVPARSE_WIN32_ICONV_H
#define QVPARSE_WIN32_ICONV_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;

/* A converter from fromcode to tocode, one of which must be UTF-8; (iconv_t)-1 with errno
 * EINVAL when the pair is not supported. Names are compared without regard to case. */
iconv_t iconv_open(const char *tocode, const char *fromcode);

/* Converts whole characters from *inbuf to *outbuf, advancing both and lowering the counts.
 * Returns 0 when all input was converted, else (size_t)-1 with errno E2BIG (output full),
 * EILSEQ (a byte sequence or character the other side does not have; *inbuf points at it)
 * or EINVAL (the input ends inside a character). A null inbuf or *inbuf resets the state. */
size_t iconv(iconv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft);

int iconv_close(iconv_t cd);

#ifdef __cplusplus
}
#endif

#endif
