/* The one copy each way between numpy's R, G, B pixels and a DIB's B, G, R rows,
 * for the package's ctypes calls (which release the GIL). Plain C, no Python
 * headers: compiled when the package is installed; without it numpy does the copy,
 * about half as fast. */
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* Copies `height` rows of `width` packed 3-byte pixels, reversing the bytes of
 * each pixel. Rows start `src_stride` / `dst_stride` bytes apart (either may be
 * negative, for bottom-up rows). */
void rx_reverse_pixels3(const uint8_t* src, ptrdiff_t src_stride, uint8_t* dst,
                        ptrdiff_t dst_stride, int64_t width, int64_t height) {
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* s = src + y * src_stride;
    uint8_t* d = dst + y * dst_stride;
    int64_t x = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    /* Four pixels as three 32-bit words: a = r0 g0 b0 r1, b = g1 b1 r2 g2,
     * c = b2 r3 g3 b3 (lowest byte first). */
    for (; x + 4 <= width; x += 4, s += 12, d += 12) {
      uint32_t a, b, c;
      memcpy(&a, s, 4);
      memcpy(&b, s + 4, 4);
      memcpy(&c, s + 8, 4);
      const uint32_t o0 = ((a >> 16) & 0xFFu) | (a & 0xFF00u) | ((a & 0xFFu) << 16) |
                          (((b >> 8) & 0xFFu) << 24);
      const uint32_t o1 = (b & 0xFFu) | ((a >> 24) << 8) | ((c & 0xFFu) << 16) |
                          ((b >> 24) << 24);
      const uint32_t o2 = ((b >> 16) & 0xFFu) | ((c >> 24) << 8) | (((c >> 16) & 0xFFu) << 16) |
                          (((c >> 8) & 0xFFu) << 24);
      memcpy(d, &o0, 4);
      memcpy(d + 4, &o1, 4);
      memcpy(d + 8, &o2, 4);
    }
#endif
    for (; x < width; ++x, s += 3, d += 3) {
      const uint8_t r = s[0], g = s[1], b = s[2];
      d[0] = b;
      d[1] = g;
      d[2] = r;
    }
  }
}
