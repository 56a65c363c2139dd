// The tool's in-memory picture: a packed DIB exactly as the library takes it
// (40-byte BITMAPINFOHEADER, colour table, bottom-up rows padded to 4 bytes).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame/dib_geometry.h"

namespace rastello {

// Bytes in one row of a DIB `width` pixels wide at `bits` per pixel, padded to
// 4 bytes as the library pads them.
inline size_t DibRowBytes(uint64_t bits, uint64_t width) {
  return static_cast<size_t>(rx::dib::RowStride(static_cast<int64_t>(bits), static_cast<int64_t>(width)));
}

struct Dib {
  std::vector<uint8_t> bytes;  // header + colour table + rows

  int32_t width() const;
  int32_t height() const;
  uint16_t bitCount() const;
  uint32_t compression() const;
  uint32_t colorTableEntries() const;
  size_t stride() const;
  const uint8_t* colorTable() const { return bytes.data() + 40; }
  size_t bitsOffset() const { return 40 + 4 * size_t(colorTableEntries()); }
  const uint8_t* row(int32_t y) const { return bytes.data() + bitsOffset() + size_t(y) * stride(); }
  uint8_t* row(int32_t y) { return bytes.data() + bitsOffset() + size_t(y) * stride(); }
};

// A packed DIB read where it lies (a Dib, or a locked block the library
// returned), so that a result is encoded without being copied first.
class DibView {
 public:
  DibView(const Dib& dib) : data_(dib.bytes.data()), size_(dib.bytes.size()) {}  // NOLINT: a Dib is a view
  DibView(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  int32_t width() const;
  int32_t height() const;
  uint16_t bitCount() const;
  uint32_t compression() const;
  uint32_t colorTableEntries() const;
  size_t stride() const;
  const uint8_t* colorTable() const { return data_ + 40; }
  size_t bitsOffset() const { return 40 + 4 * size_t(colorTableEntries()); }
  const uint8_t* row(int32_t y) const { return data_ + bitsOffset() + size_t(y) * stride(); }

 private:
  const uint8_t* data_;
  size_t size_;
};

// A copy that owns its bytes.
inline Dib CopyOf(const DibView& view) { return Dib{{view.data(), view.data() + view.size()}}; }

// A new DIB of the given shape with zeroed rows and `paletteEntries` entries.
Dib MakeDib(int32_t width, int32_t height, uint16_t bits, uint32_t paletteEntries);

// Thrown for files the tool cannot read or write; the message is for a person.
struct ImageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The largest picture the tool accepts, so that absurd headers fail fast.
inline constexpr int64_t kMaxPixels = int64_t{1} << 28;
inline constexpr int32_t kMaxSide = 1 << 17;

}  // namespace rastello
