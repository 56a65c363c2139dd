// The 16- and 32-bit fields of the BMP and DIB headers, read and written at any
// alignment. They are little-endian in the files, as on every machine the tool
// is built for, so they are copied as they stand.
#pragma once

#include <cstdint>
#include <cstring>

namespace rastello {

inline uint32_t Get32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
inline uint16_t Get16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
inline void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
inline void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

}  // namespace rastello
