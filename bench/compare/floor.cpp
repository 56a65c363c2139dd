// The floor of every job on a subject: copying its pixel bytes (memory
// bandwidth) and passing them through a 256-entry table, into memory that
// exists already and into a new block as the library's exports make one.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "compare/cases.h"

namespace rxbench {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr size_t kLine = 64;

const std::array<uint8_t, 256>& Table() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(255.0 * std::pow(i / 255.0, 0.8));
    return t;
  }();
  return table;
}

void Lookup(uint8_t* out, const uint8_t* in, size_t n) {
  const std::array<uint8_t, 256>& table = Table();
  for (size_t i = 0; i < n; ++i) out[i] = table[in[i]];
}

// A new zero-filled block of `bytes`, written by `fill`, then freed.
template <class Fill>
bool IntoNewBlock(size_t bytes, Fill fill) {
  HGLOBAL block = GlobalAlloc(GHND, bytes);
  if (block == nullptr) return false;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (p != nullptr) fill(p);
  benchmark::DoNotOptimize(p);
  GlobalUnlock(block);
  GlobalFree(block);
  return p != nullptr;
}

const AddCases kFloor{
    {"copy", "plain", "memcpy of the pixel bytes into memory that exists",
     [](Subject& s) -> Call {
       const Bytes& in = s.colour().bytes;
       // The copy has cache lines of its own: threads copying their own pictures
       // (the scaling measurement) must not write beside each other's copies.
       Bytes& out = s.Keep<Bytes>("out", [&] { return Bytes(in.size() + 2 * kLine); });
       return [&in, &out] {
         std::memcpy(out.data() + kLine, in.data(), in.size());
         benchmark::ClobberMemory();
         return true;
       };
     }},
    {"copy.new", "plain", "GlobalAlloc of a zero-filled block, memcpy into it, GlobalFree",
     [](Subject& s) -> Call {
       const Bytes& in = s.colour().bytes;
       return [&in] {
         return IntoNewBlock(in.size(), [&](uint8_t* p) { std::memcpy(p, in.data(), in.size()); });
       };
     }},
    {"lookup", "plain", "every byte through a 256-entry table, into memory that exists",
     [](Subject& s) -> Call {
       const Bytes& in = s.colour().bytes;
       Bytes& out = s.Keep<Bytes>("out", [&] { return Bytes(in.size()); });
       return [&in, &out] {
         Lookup(out.data(), in.data(), in.size());
         benchmark::ClobberMemory();
         return true;
       };
     }},
    {"lookup.new", "plain", "every byte through a 256-entry table, into a new block",
     [](Subject& s) -> Call {
       const Bytes& in = s.colour().bytes;
       return [&in] {
         return IntoNewBlock(in.size(), [&](uint8_t* p) { Lookup(p, in.data(), in.size()); });
       };
     }},
};

}  // namespace
}  // namespace rxbench
