// The physical limit of one core: every entry's raw data read and inflated by
// zlib into a buffer that is thrown away. No files are written, no names
// converted, no directories made.
#include <stdio.h>
#include <stdlib.h>
#include <unzip.h>
#include <zlib.h>

#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: inflate_loop PACKAGE\n");
    return 2;
  }
  unzFile zip = unzOpen(argv[1]);
  if (!zip) {
    fprintf(stderr, "inflate_loop: cannot open %s\n", argv[1]);
    return 1;
  }
  const size_t kChunk = 102400;
  std::vector<unsigned char> in(kChunk), out(kChunk);
  unsigned long long total = 0;
  for (int r = unzGoToFirstFile(zip); r == UNZ_OK; r = unzGoToNextFile(zip)) {
    int method = 0, level = 0;
    if (unzOpenCurrentFile2(zip, &method, &level, 1) != UNZ_OK) return 1;
    z_stream zs = {};
    if (method == Z_DEFLATED && inflateInit2(&zs, -MAX_WBITS) != Z_OK) return 1;
    int n;
    while ((n = unzReadCurrentFile(zip, in.data(), kChunk)) > 0) {
      if (method != Z_DEFLATED) {
        total += static_cast<unsigned>(n);
        continue;
      }
      zs.next_in = in.data();
      zs.avail_in = static_cast<uInt>(n);
      while (zs.avail_in > 0) {
        zs.next_out = out.data();
        zs.avail_out = kChunk;
        int z = inflate(&zs, Z_NO_FLUSH);
        if (z != Z_OK && z != Z_STREAM_END) return 1;
        total += kChunk - zs.avail_out;
        if (z == Z_STREAM_END) break;
      }
    }
    if (method == Z_DEFLATED) inflateEnd(&zs);
    unzCloseCurrentFile(zip);
    if (n < 0) return 1;
  }
  unzClose(zip);
  printf("%llu\n", total);
  return 0;
}
