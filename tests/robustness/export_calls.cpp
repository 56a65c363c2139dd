/*
 * Builds a table of library calls with the status codes expected when an allocation or a lock
 * fails. A call's invoke takes the block under test and runs the export inside Observe, which
 * presets the status words and gathers what the export gave back. Merges and the kernel-file call
 * also use blocks and a file owned by the table, so the table must outlive its calls, and the
 * merge targets need resetting for a blank start. CollectOutputs or FreeOutputs then releases what
 * a call returned.
 */
#include "export_calls.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "frame/thread_context.h"

namespace robust {

namespace {

void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }
void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Sets both status words to their sentinels, runs `call`, then reads them back
// and takes the export's own code from the word it reports in.
template <class Call>
CallResult Observe(StatusWord word, Call&& call) {
  // The status words belong to the calling thread's context, so `call` must do its work on this
  // same thread.
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  ctx.lastColorError = kColorSentinel;
  ctx.lastFilterError = kFilterSentinel;
  CallResult r;
  UINT argumentStatus = 0x5A5A5A5Au;
  call(r, &argumentStatus);
  r.colorWord = ctx.lastColorError;
  r.filterWord = ctx.lastFilterError;
  switch (word) {
    case StatusWord::kColor: r.status = r.colorWord; break;
    case StatusWord::kFilter: r.status = r.filterWord; break;
    case StatusWord::kArgument: r.status = argumentStatus; break;
    // Nothing to report, so the status is 0; both words are still recorded, which lets a caller
    // see whether the sentinels survived.
    case StatusWord::kNone: r.status = 0; break;
  }
  return r;
}

// A 3 x 3 sharpening kernel (list order) and its divisor.
constexpr short kSharpen[10] = {0, -1, 0, -1, 5, -1, 0, -1, 0, 1};

// A file name no other table (in this process or another) uses at the same time.
std::string UniqueKernelPath() {
  // The counter separates tables within the process; the random salt is there for other processes,
  // whose counters also start at 0.
  static std::atomic<int> counter{0};
  const size_t thread = std::hash<std::thread::id>()(std::this_thread::get_id());
  const uint32_t salt = std::random_device()();
  return (std::filesystem::temp_directory_path() /
          ("rastellox-robust-" + std::to_string(salt) + "-" + std::to_string(thread) + "-" +
           std::to_string(counter++) + ".krn"))
      .string();
}

}  // namespace

// GHND gives a movable, zero-filled block, so the bytes must go in under a lock. If that lock
// fails the block is still returned, all zero.
HGLOBAL BlockOf(const std::vector<uint8_t>& bytes) {
  HGLOBAL h = GlobalAlloc(GHND, bytes.size());
  if (h == nullptr || bytes.empty()) return h;
  if (void* p = GlobalLock(h)) {
    std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}

// Copies the block's full size as the system reports it, which may be larger than what was asked
// for. A block that can't be locked gives an empty list.
std::vector<uint8_t> BytesOf(HGLOBAL block) {
  std::vector<uint8_t> out;
  auto* p = static_cast<uint8_t*>(GlobalLock(block));
  if (p == nullptr) return out;
  out.assign(p, p + GlobalSize(block));
  GlobalUnlock(block);
  return out;
}

std::vector<uint8_t> BaseImageBytes(Base base, uint32_t seed, int32_t width, int32_t height) {
  const uint16_t bits = base == Base::kRgb24 ? 24 : base == Base::kCmyk32 ? 32 : 8;
  const size_t table = base == Base::kGrey8 ? 1024 : 0;
  // Rows are padded to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, a stride of 16 bytes.
  const size_t stride = (size_t(bits) * size_t(width) + 31) / 32 * 4;
  // Zero-filling covers the header fields not set below, the fourth byte of each palette entry and
  // the row padding.
  std::vector<uint8_t> bytes(40 + table + stride * size_t(height), 0);
  uint8_t* h = bytes.data();
  Put32(h + 0, 40);
  Put32(h + 4, static_cast<uint32_t>(width));
  Put32(h + 8, static_cast<uint32_t>(height));
  Put16(h + 12, 1);
  Put16(h + 14, bits);
  Put32(h + 16, base == Base::kCmyk32 ? 12 : 0);
  Put32(h + 20, static_cast<uint32_t>(stride * size_t(height)));
  Put32(h + 24, 2835);
  Put32(h + 28, 2835);
  // The standard fixes mt19937's output for a given seed, so the same arguments give the same
  // image on every run.
  std::mt19937 rng(seed);
  for (size_t i = 0; i < table / 4; ++i) {  // a grey ramp, as channel images have
    const auto level = static_cast<uint8_t>(i);
    h[40 + 4 * i] = h[40 + 4 * i + 1] = h[40 + 4 * i + 2] = level;
  }
  const size_t rowBytes = size_t(bits) / 8 * size_t(width);
  for (int32_t y = 0; y < height; ++y)
    for (size_t i = 0; i < rowBytes; ++i)
      bytes[40 + table + size_t(y) * stride + i] = static_cast<uint8_t>(rng());
  return bytes;
}

ExportTable::ExportTable() : kernelPath_(UniqueKernelPath()) {
  {
    // The inner scope closes the file, so all twenty bytes are written out before any call opens
    // it.
    std::ofstream out(kernelPath_, std::ios::binary);
    for (short k : kSharpen) {
      // Low byte first whatever the machine's order: 5 becomes 05 00 and -1 becomes FF FF.
      const char le[2] = {static_cast<char>(k & 0xFF), static_cast<char>((k >> 8) & 0xFF)};
      out.write(le, 2);
    }
  }
  // Seeds 100 to 103 make the four channels differ, so a merge that mixes them up changes the
  // result.
  for (int c = 0; c < 4; ++c) {
    channels_[c] = BlockOf(BaseImageBytes(Base::kGrey8, 100 + uint32_t(c)));
    companions_.push_back(channels_[c]);
  }
  blankTarget_ = BaseImageBytes(Base::kRgb24, 0);
  // A 24-bit image has no palette, so its pixels start right after the 40-byte header, which is
  // kept.
  std::fill(blankTarget_.begin() + 40, blankTarget_.end(), uint8_t{0});
  for (int p = 0; p < 4; ++p) {
    targets_[p] = BlockOf(blankTarget_);
    companions_.push_back(targets_[p]);
  }
  AddCalls();
}

// Lists the calls without making blocks or a kernel file; a merge run from such a table would have
// no companion blocks.
ExportTable::ExportTable(Unprepared) { AddCalls(); }

std::vector<std::string> ExportTable::CallNames() {
  // Only the names are copied out: the calls themselves may hold a pointer to this temporary
  // table.
  const ExportTable table{Unprepared{}};
  std::vector<std::string> names;
  for (const ExportCall& call : table.calls_) names.push_back(call.name);
  return names;
}

// The calls read the companion blocks through `this` when they run, so that a
// table without blocks can still list them.
void ExportTable::AddCalls() {
  auto add = [this](ExportCall call) { calls_.push_back(std::move(call)); };
  const auto handleCall = [](StatusWord word, std::function<HGLOBAL(HGLOBAL)> fn) {
    // Copies `word` and `fn`, because the returned function is stored and runs after this one
    // ends. The inner lambda can hold references since Observe calls it at once.
    return [word, fn](HGLOBAL block) {
      return Observe(word, [&](CallResult& r, UINT*) { r.result = fn(block); });
    };
  };

  // Whole-image conversion: a copy, a new 32-bit block, a CMYK source, the same id.
  struct Conversion {
    const char* name;
    uint32_t from, to;
    Base base;
  };
  for (const Conversion& c : {Conversion{"ConvertDIBColorSpace RGB to YUV", 1, 2, Base::kRgb24},
                              Conversion{"ConvertDIBColorSpace RGB to CMYK", 1, 4, Base::kRgb24},
                              Conversion{"ConvertDIBColorSpace CMYK to LAB", 4, 9, Base::kCmyk32},
                              Conversion{"ConvertDIBColorSpace RGB to RGB", 1, 1, Base::kRgb24}}) {
    ExportCall call{c.name, Family::kConvertDib, c.base, StatusWord::kColor};
    call.fromId = c.from;
    call.toId = c.to;
    // The copy (1) or the 32-bit result (3) cannot be made; a CMYK source's
    // 24-bit result and every lock leave no code. A copy whose own locks fail
    // counts as a failed copy.
    const bool quad = c.to == 4 || c.to == 10;
    // RGB to CMYK expects 3 for an allocation and 0 or 3 for a lock; RGB to YUV 1, and 0 or 1;
    // CMYK to LAB only 0.
    call.allocationCodes = {c.from == 4 ? 0u : quad ? 3u : 1u};
    call.lockCodes = {0u, c.from == 4 ? 0u : quad ? 3u : 1u};
    const uint32_t from = c.from, to = c.to;
    call.invoke = handleCall(StatusWord::kColor, [from, to](HGLOBAL h) {
      return ConvertDIBColorSpace(h, from, to, 0, nullptr);
    });
    add(call);
  }

  for (uint8_t id : {uint8_t{1}, uint8_t{7}}) {
    ExportCall call{id == 1 ? "SplitColorChannels RGB" : "SplitColorChannels HSI", Family::kSplit,
                    Base::kRgb24, StatusWord::kColor};
    call.spaceId = id;
    // Channels or the conversion failing give 8; the tag check's lock failing
    // makes the image unreadable (2); the source's own lock, 0.
    call.allocationCodes = {8};
    call.lockCodes = {0, 2, 8};
    call.invoke = [id](HGLOBAL h) {
      return Observe(StatusWord::kColor, [&](CallResult& r, UINT*) {
        HGLOBAL out[4] = {};
        r.value = SplitColorChannels(h, out, id);
        // Takes as many handles as the export says it made; a result of 0 or less takes none.
        for (int c = 0; c < r.value; ++c) r.channels.push_back(out[c]);
      });
    };
    add(call);
  }

  // Merge: the block under test in each channel position (id 1; channel 3 only
  // counts for CMYK, id 4) and as the target.
  for (int position = 0; position <= 4; ++position) {
    const uint8_t id = position == 3 ? 4 : 1;
    ExportCall call{"MergeColorChannels " + (position < 4 ? "channel " + std::to_string(position)
                                                          : std::string("target")),
                    Family::kMerge, position < 4 ? Base::kGrey8 : Base::kRgb24, StatusWord::kColor};
    call.spaceId = id;
    call.position = position;
    call.lockCodes = {0, 2};  // a tag check's lock (2) or any other lock (0); nothing is allocated
    call.invoke = [this, position, id](HGLOBAL h) {
      HGLOBAL c[4] = {channels_[0], channels_[1], channels_[2], channels_[3]};
      // Each channel position has its own companion target; in position 4 the block under test
      // takes the merged image and all four channels are companions.
      HGLOBAL t = position < 4 ? targets_[position] : h;
      if (position < 4) c[position] = h;
      return Observe(StatusWord::kColor, [&](CallResult& r, UINT*) {
        r.value = MergeColorChannels(c[0], c[1], c[2], c[3], t, id);
      });
    };
    add(call);
  }

  for (Base base : {Base::kRgb24, Base::kGrey8}) {
    ExportCall call{base == Base::kRgb24 ? "ColorBrightnessContrast 24-bit"
                                         : "ColorBrightnessContrast 8-bit",
                    Family::kBrightness, base, StatusWord::kFilter};
    call.allocationCodes = {1};
    call.lockCodes = {17};
    call.retriesAllocation = true;
    call.invoke = handleCall(StatusWord::kFilter,
                             [](HGLOBAL h) { return ColorBrightnessContrast(h, 20, -30, 0); });
    add(call);
  }

  struct Adjustment {
    const char* name;
    std::function<HGLOBAL(HGLOBAL)> fn;
  };
  const Adjustment adjustments[] = {
      {"ColorHueSaturation", [](HGLOBAL h) { return ColorHueSaturation(h, 30, 10, -5, 0, 0, 0, nullptr); }},
      {"ColorCMYKLevels", [](HGLOBAL h) { return ColorCMYKLevels(h, 10, -20, 30, -40, 0, nullptr); }},
      {"GammaCorrection", [](HGLOBAL h) { return GammaCorrection(h, 50, 100, 200, 0, nullptr); }},
      {"Desaturate", [](HGLOBAL h) { return Desaturate(h, 0, nullptr); }},
      {"ReplaceColor",
       [](HGLOBAL h) {
         return ReplaceColor(h, RastelloColor{10, 20, 200}, RastelloTolerance{255, 255, 255}, 40, 10,
                             5, 0, nullptr);
       }},
  };
  for (const Adjustment& a : adjustments) {
    ExportCall call{a.name, Family::kPixelAdjust, Base::kRgb24, StatusWord::kColor};
    call.allocationCodes = {1};
    call.lockCodes = {0};
    call.invoke = handleCall(StatusWord::kColor, a.fn);
    add(call);
  }

  // Convolution: a built-in kernel into a new block, a caller's kernel in place,
  // and a kernel file through the 8-bit name.
  {
    ExportCall call{"ColorConvolutionW blur, new block", Family::kConvolution, Base::kRgb24,
                    StatusWord::kArgument};
    call.allocationCodes = {1};
    call.lockCodes = {17};
    call.retriesAllocation = true;
    call.invoke = [](HGLOBAL h) {
      return Observe(StatusWord::kArgument, [&](CallResult& r, UINT* status) {
        r.result = ColorConvolutionW(h, 1, 1, 4, 3, nullptr, nullptr, status, 0, nullptr);
      });
    };
    add(call);
  }
  {
    ExportCall call{"ColorConvolutionW caller kernel, in place", Family::kConvolution,
                    Base::kRgb24, StatusWord::kArgument};
    call.createNew = false;
    call.allocationCodes = {1};
    call.lockCodes = {17};
    call.retriesAllocation = true;
    call.invoke = [](HGLOBAL h) {
      return Observe(StatusWord::kArgument, [&](CallResult& r, UINT* status) {
        short kernel[10];
        std::memcpy(kernel, kSharpen, sizeof kernel);
        r.result = ColorConvolutionW(h, 0, 0, 1, 3, nullptr, kernel, status, 0, nullptr);
      });
    };
    add(call);
  }
  {
    ExportCall call{"ColorConvolutionA kernel file, new block", Family::kConvolution, Base::kRgb24,
                    StatusWord::kArgument};
    // Losing the name's buffer leaves no kernel file to read (8).
    call.allocationCodes = {1, 8};
    call.lockCodes = {17, 8};
    call.retriesAllocation = true;
    call.invoke = [this](HGLOBAL h) {
      return Observe(StatusWord::kArgument, [&](CallResult& r, UINT* status) {
        // The path is read when the call runs, so the table and its file must still exist then.
        r.result = ColorConvolutionA(h, 1, 1, 2, 3, kernelPath_.c_str(), nullptr, status, 0, nullptr);
      });
    };
    add(call);
  }

  struct Dither {
    const char* name;
    int bits;
    std::function<HGLOBAL(HGLOBAL, int)> fn;
  };
  const Dither dithers[] = {
      {"DitherFS4", 8, [](HGLOBAL h, int b) { return DitherFS4(h, b); }},
      {"DitherFS4Ex", 1, [](HGLOBAL h, int b) { return DitherFS4Ex(h, b, 1); }},
      {"DitherJJN", 4, [](HGLOBAL h, int b) { return DitherJJN(h, b); }},
      {"DitherJJNEx", 8, [](HGLOBAL h, int b) { return DitherJJNEx(h, b, 1); }},
      {"DitherStucki", 1, [](HGLOBAL h, int b) { return DitherStucki(h, b); }},
      {"DitherBurkes", 4, [](HGLOBAL h, int b) { return DitherBurkes(h, b); }},
      {"DitherSierra", 8, [](HGLOBAL h, int b) { return DitherSierra(h, b); }},
      {"DitherSA", 1, [](HGLOBAL h, int b) { return DitherSA(h, b); }},
      {"DitherSharp", 4, [](HGLOBAL h, int b) { return DitherSharp(h, b); }},
      {"DitherSmooth", 1, [](HGLOBAL h, int b) { return DitherSmooth(h, b); }},
  };
  for (const Dither& d : dithers) {
    ExportCall call{std::string(d.name) + " to " + std::to_string(d.bits) + " bits", Family::kDither,
                    Base::kRgb24, StatusWord::kFilter};
    call.bits = d.bits;
    call.allocationCodes = {1};
    call.lockCodes = {17, 1};  // the source's lock, a working block's
    // The function and depth are copied because `dithers` is a local array that ends with
    // AddCalls.
    const int bits = d.bits;
    const auto fn = d.fn;
    call.invoke = handleCall(StatusWord::kFilter, [fn, bits](HGLOBAL h) { return fn(h, bits); });
    add(call);
  }
  {
    ExportCall call{"DitherOrdered", Family::kOrdered, Base::kGrey8, StatusWord::kNone};
    call.allocationCodes = {0};  // null, and no status word touched
    call.lockCodes = {0};
    call.invoke = handleCall(StatusWord::kNone, [](HGLOBAL h) { return DitherOrdered(h, 4); });
    add(call);
  }
}

ExportTable::~ExportTable() {
  for (HGLOBAL h : companions_) GlobalFree(h);
  if (!kernelPath_.empty()) {
    // The error_code overload reports a failed removal here instead of throwing, and an exception
    // leaving a destructor would end the program.
    std::error_code ignored;
    std::filesystem::remove(kernelPath_, ignored);
  }
}

// A merge writes into its target, so this puts the blank image back and keeps one run's pixels out
// of the next. The channel blocks aren't rewritten, and a target that can't be locked keeps its
// old bytes.
void ExportTable::ResetCompanions() {
  for (HGLOBAL t : targets_) {
    if (auto* p = static_cast<uint8_t*>(GlobalLock(t))) {
      std::memcpy(p, blankTarget_.data(), blankTarget_.size());
      GlobalUnlock(t);
    }
  }
}

// Names the block a merge wrote to, since the export returns only a number; null for the other
// families, which CollectOutputs takes as no target.
HGLOBAL ExportTable::MergeTarget(const ExportCall& call, HGLOBAL block) const {
  if (call.family != Family::kMerge) return nullptr;
  return call.position == 4 ? block : targets_[call.position];
}

std::vector<std::vector<uint8_t>> CollectOutputs(CallResult& outcome, HGLOBAL input,
                                                 HGLOBAL mergeTarget) {
  std::vector<std::vector<uint8_t>> out;
  if (outcome.result != nullptr) {
    out.push_back(BytesOf(outcome.result));
    // An in-place result is the input itself, which stays the caller's to free.
    if (outcome.result != input) GlobalFree(outcome.result);
    // Clearing the handle and, below, the channel list makes a later FreeOutputs on the same
    // result do nothing.
    outcome.result = nullptr;
  }
  for (HGLOBAL c : outcome.channels) {
    out.push_back(BytesOf(c));
    GlobalFree(c);
  }
  outcome.channels.clear();
  // The target is copied only after a merge reported a positive value, and isn't freed, as it
  // belongs to the table or the caller.
  if (mergeTarget != nullptr && outcome.value > 0) out.push_back(BytesOf(mergeTarget));
  return out;
}

// Releases the same blocks as CollectOutputs without reading them; neither one frees the input or
// a merge target.
void FreeOutputs(CallResult& outcome, HGLOBAL input) {
  if (outcome.result != nullptr && outcome.result != input) GlobalFree(outcome.result);
  outcome.result = nullptr;
  for (HGLOBAL c : outcome.channels) GlobalFree(c);
  outcome.channels.clear();
}

}  // namespace robust
