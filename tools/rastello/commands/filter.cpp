// `filter`: the convolution filters.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "commands/common.h"
#include "commands/progress_bar.h"
#include "commands/registry.h"
#include "image_io/promote.h"

namespace rastello {

namespace {

// The positions carry meaning: RunFilter compares them with 0, 1 and 2 and passes the position
// plus one to the library, so average, at 2, is sent as 3. Reordering the list would select other
// filters.
const std::vector<std::string> kKinds = {"user", "file", "average", "blur", "sharpen",
                                         "sharpen-more"};

// The library takes the kernel path as UTF-16. Each pass of the loop decodes one character from
// its lead byte and continuation bytes, and malformed input is a usage error.
std::u16string Utf16FromUtf8(const std::string& text) {
  std::u16string out;
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    uint32_t cp;
    size_t n;
    // The lead byte gives the length and the top bits. For E2 82 AC, n is 3 and cp starts at 2;
    // the continuation bytes, six bits each, make it 0x82 and then 0x20AC.
    if (c < 0x80) { cp = c; n = 1; }
    else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
    else throw UsageError("the kernel file name is not valid UTF-8");
    // Must precede the inner loop, which would otherwise read past the end of a name cut off
    // inside a character.
    if (i + n > text.size()) throw UsageError("the kernel file name is not valid UTF-8");
    for (size_t k = 1; k < n; ++k) {
      auto d = static_cast<unsigned char>(text[i + k]);
      if ((d >> 6) != 2) throw UsageError("the kernel file name is not valid UTF-8");
      cp = (cp << 6) | (d & 0x3F);
    }
    // Code points past 0xFFFF need a surrogate pair. U+1F600 leaves 0xF600 after the subtraction,
    // which splits into D83D and DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += n;
  }
  return out;
}

// The library's limits on a caller's kernel, checked here so that a kernel it would
// refuse is a usage error with the reason.
void CheckCoefficients(const std::vector<int64_t>& values, const std::string& where) {
  // The two signs are summed apart and do not cancel. Coefficients 100 and 28 fail with 128,
  // though each is in range, while 127 together with -127 passes.
  int64_t positive = 0, negative = 0;
  for (int64_t v : values) {
    if (v < -127 || v > 127)
      throw UsageError(where + ": coefficient " + std::to_string(v) + " is outside -127..127");
    (v > 0 ? positive : negative) += v;
  }
  if (positive > 127)
    throw UsageError(where + ": the positive coefficients sum to " + std::to_string(positive) +
                     ", more than 127");
  if (negative < -127)
    throw UsageError(where + ": the negative coefficients sum to " + std::to_string(negative) +
                     ", less than -127");
}

// Reads the coefficients a kernel file holds for `size` (the divisor after them).
void CheckKernelFile(const std::string& path, int size) {
  // Two bytes for each coefficient and for the divisor: size 3 needs (9 + 1) * 2 = 20 bytes, size
  // 5 needs 52.
  const size_t wanted = (size_t(size) * size_t(size) + 1) * 2;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) throw UsageError("--kernel " + path + ": " + std::strerror(errno));
  std::vector<uint8_t> bytes(wanted);
  size_t got = std::fread(bytes.data(), 1, wanted, file);
  bool failed = std::ferror(file) != 0;
  // Saved before fclose, which may change errno.
  int error = errno;
  std::fclose(file);
  if (failed) throw UsageError("--kernel " + path + ": " + std::strerror(error));
  // Only a short file is refused; bytes beyond the wanted ones are not read.
  if (got < wanted)
    throw UsageError("--kernel " + path + " holds " + std::to_string(got) + " bytes; --size " +
                     std::to_string(size) + " needs " + std::to_string(wanted) + " (" +
                     std::to_string(size * size) + " coefficients and the divisor, 16 bits each)");
  std::vector<int64_t> values;
  // The bound leaves out the divisor, which the coefficient limits do not cover. For size 3 the
  // last i is 16, and bytes 18 and 19 are skipped.
  for (size_t i = 0; i + 2 < wanted; i += 2)
    values.push_back(int16_t(uint16_t(bytes[i] | (bytes[i + 1] << 8))));
  CheckCoefficients(values, "--kernel " + path);
}

// Settles kind, size and kernel from the options, runs the convolution, and then sorts out whether
// the returned handle is a new image or the source itself.
int RunFilter(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"kind", "size", "kernel", "coefficients", "divisor", "grey"}, {});
  options.ExpectPositional(2, 2, "IN OUT");
  CheckInOut(options.positional()[0], options.positional()[1], context);
  size_t kind = options.Choice("kind", kKinds, 2);
  bool hasKernel = options.Has("kernel"), hasCoefficients = options.Has("coefficients");
  if (hasKernel && hasCoefficients) throw UsageError("give --kernel or --coefficients, not both");
  // A kernel option on its own implies its kind; an explicit --kind is left as given.
  if (hasKernel && !options.Has("kind")) kind = 1;
  if (hasCoefficients && !options.Has("kind")) kind = 0;
  if (kind == 0 && !hasCoefficients) throw UsageError("--kind user needs --coefficients");
  if (kind == 1 && !hasKernel) throw UsageError("--kind file needs --kernel FILE");
  auto size = static_cast<WORD>(options.Integer("size", 3, 3, 7));
  // Integer accepts the whole range 3 to 7, so 4 and 6 have to be refused here.
  if (size != 3 && size != 5 && size != 7) throw UsageError("--size must be 3, 5 or 7");
  if (size == 7 && kind != 0 && kind != 2)
    throw UsageError("--size 7 runs only with --kind average or user, not " + kKinds[kind]);
  std::vector<short> kernel;
  if (kind == 1) CheckKernelFile(options.Text("kernel", ""), size);
  if (kind == 0) {
    auto values = options.IntegerList("coefficients", -127, 127);
    if (values.size() != size_t(size) * size)
      throw UsageError("--coefficients needs " + std::to_string(size * size) +
                       " values for --size " + std::to_string(size));
    CheckCoefficients(values, "--coefficients");
    for (auto v : values) kernel.push_back(static_cast<short>(v));
    // The divisor follows the coefficients, as in a kernel file, so size 3 gives ten values. Zero
    // asks for the coefficients' sum.
    kernel.push_back(static_cast<short>(options.Integer("divisor", 0, -32768, 32767)));
  }
  UINT grey = options.Choice("grey", {"average", "weighted"}, 0) == 1 ? 1u : 0u;
  bool inPlace = context.inPlace;
  std::u16string kernelFile = hasKernel ? Utf16FromUtf8(options.Text("kernel", "")) : u"";

  // By now a kernel file has been read and checked too, so a run that only checks options also
  // reports a bad kernel.
  if (OnlyCheckingOptions(context)) return 0;
  const std::string& in = options.positional()[0];
  Block source(ToBlock(PromoteFor(ReadImageFile(in), Need::k24, in)));
  ProgressSession progress(context, "filter");
  UINT status = 0;
  // The second argument chooses between filtering the source in place (0) and making a new image
  // (1). The buffers of kernelFile and kernel must stay alive during the call.
  HGLOBAL r = ColorConvolutionW(source.get(), inPlace ? 0u : 1u, grey, static_cast<WORD>(kind + 1),
                                size, hasKernel ? reinterpret_cast<const WCHAR*>(kernelFile.c_str()) : nullptr,
                                kernel.empty() ? nullptr : kernel.data(), &status,
                                progress.uiMode(), progress.owner());
  // After an in-place run r is the source's own handle. Wrapping it again would give one handle
  // two owners, so result stays empty in that case.
  Block result(r == source.get() ? nullptr : r);
  progress.ThrowIfCancelled();
  // Tests r rather than result, because result is also empty after a successful in-place run.
  if (!r) {
    if (status == 8 && kind == 1)
      FailWithFilterStatus("filter", status,
                           "the kernel file cannot be read, is shorter than the kernel size "
                           "needs, or holds coefficients out of range");
    if (status == 8)
      FailWithFilterStatus("filter", status,
                           "the kernel or its size is not accepted (sizes 3, 5, 7; 6 and 7 only "
                           "for user and average; coefficients and their sums within 127)");
    FailWithFilterStatus("filter", status);
  }
  // A new image: the input is not needed while it is written; in place, the
  // result is the loaded image itself.
  if (result) source.Reset();
  SaveResult(options.positional()[1], result ? std::move(result) : std::move(source), context);
  return 0;
}

}  // namespace

const Command kFilterCommand = {
    "filter",
    "filter IN OUT [--kind KIND] [--size N] [--kernel FILE | --coefficients C0,C1,...] [--divisor D] [--grey weighted|average] [--in-place]",
    "Filters a 24-bit image by convolution of its grey values; every channel of a\n"
    "pixel moves by the same amount.\n"
    "  --kind KIND      average, blur, sharpen, sharpen-more, user (--coefficients) or\n"
    "                   file (--kernel); default average\n"
    "  --size N         3, 5 or 7 (default 3); 7 only for average and user\n"
    "  --coefficients   N*N whole numbers, each -127..127, positives summing to at most\n"
    "                   127 and negatives to at most -127\n"
    "  --divisor D      for --coefficients: -32768..32767, 0 (default) = their sum\n"
    "  --kernel FILE    a kernel file: N*N little-endian 16-bit coefficients, then the\n"
    "                   divisor\n"
    "  --grey MODE      average (default) or weighted\n"
    "  --in-place       OUT may be IN (replaced whole when done); the loaded image is\n"
    "                   then also filtered in memory rather than into a new one\n",
    RunFilter, true};

}  // namespace rastello
