/* Adler-32 for the stub's zlib, in place of zlib's own adler32.c. minizip
   hands inflate raw Deflate data, which carries no Adler-32, so inflate
   never computes one here; it still refers to the routine (for data with a
   zlib header), and zlib's unrolled version costs 700 bytes of a stub that
   must stay small. This one is exact, and plain. */
#include <zlib.h>

#define ADLER_BASE 65521u

uLong ZEXPORT adler32_z(uLong adler, const Bytef* buf, z_size_t len) {
  uLong a = adler & 0xFFFF, b = (adler >> 16) & 0xFFFF;
  if (buf == Z_NULL) return 1;
  while (len--) {
    a = (a + *buf++) % ADLER_BASE;
    b = (b + a) % ADLER_BASE;
  }
  return b << 16 | a;
}

uLong ZEXPORT adler32(uLong adler, const Bytef* buf, uInt len) { return adler32_z(adler, buf, len); }
