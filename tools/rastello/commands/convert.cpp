// `convert`, `split` and `merge`: whole-image colour-space conversion and
// channel images.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "commands/common.h"
#include "commands/progress_bar.h"
#include "commands/registry.h"
#include "image_io/promote.h"

namespace rastello {

namespace {

// A picture's colour-space tag travels in the header's compression field. RunConvert tests it for
// 12, the value CMYK results carry, and hands it to ColorSpaceForTag when --from is absent.
uint32_t TagOf(const Dib& dib) { return dib.compression(); }

// A cmyk-ucr result carries the same tag as plain CMYK, but the library converts
// to that model only, never back from it. The tool marks such results in the
// header field that 32-bit images do not use, so that a later conversion of the
// file is refused rather than read as plain CMYK (which gives a wrong picture).
constexpr uint32_t kUcrMark = 0x52435500;  // "\0UCR"
// Counted from the start of the info header, not of the file. A Dib's bytes begin with that
// header, so RunConvert writes the mark at 36, while FileHasUcrMark looks for it at 14 + 36 = 50.
constexpr size_t kClrImportantAt = 36;
constexpr size_t kBmpFileHeaderBytes = 14;

// Whether the BMP file at `path` carries the mark (read from the file itself, since
// its header fields beyond the picture's shape are not kept by the reader).
bool FileHasUcrMark(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // The two headers together take 54 bytes. A file that cannot be opened or is shorter than that
  // counts as unmarked here.
  uint8_t head[kBmpFileHeaderBytes + 40] = {};
  if (!file.read(reinterpret_cast<char*>(head), sizeof head)) return false;
  uint32_t mark;
  // Copied rather than read through a pointer cast, because byte 50 of the buffer need not be
  // aligned for a uint32_t.
  std::memcpy(&mark, head + kBmpFileHeaderBytes + kClrImportantAt, 4);
  return head[0] == 'B' && head[1] == 'M' && mark == kUcrMark;
}

// Refuses what it can from the options alone, then what only the file's tag and mark reveal, and
// only then converts. Model ids steer the checks: 1 is rgb, 4 is cmyk and 10 is cmyk-ucr.
int RunConvert(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"to", "from"}, {});
  options.ExpectPositional(2, 2, "IN OUT");
  const std::string& in = options.positional()[0];
  const std::string& out = options.positional()[1];
  if (!options.Has("to")) throw UsageError("--to MODEL is required");
  const ColorSpace& to = ColorSpaceNamed(options.Text("to", ""));
  // Null means that --from was not given; the model is then taken from the file's tag once the
  // image has been read.
  const ColorSpace* from = options.Has("from") ? &ColorSpaceNamed(options.Text("from", "")) : nullptr;
  if (from && from->id == 10)
    throw UsageError("cmyk-ucr is a model the library converts to, never from");
  // Catches a wrong explicit --from before any file is read. Without --from the source model is
  // still unknown here, so the same rule is tested again after the tag lookup.
  if (to.id == 10 && from && from->id != 1)
    throw UsageError("cmyk-ucr is made from rgb only, not from " + std::string(from->name));
  if (OnlyCheckingOptions(context)) return 0;
  CheckInOut(in, out, context, to.id != 1);
  Dib source = ReadImageFile(in);
  // Plain CMYK and cmyk-ucr share tag 12, so only the mark tells them apart. The test does not
  // depend on --from, so naming cmyk explicitly does not make a marked file acceptable.
  if (TagOf(source) == 12 && FileHasUcrMark(in))
    throw UsageError(in + " holds CMYK with under-colour removal (made by --to cmyk-ucr), which "
                          "the library converts to but never back; convert the RGB original");
  if (!from) {
    from = ColorSpaceForTag(TagOf(source));
    if (!from) throw UsageError(in + " carries an unknown colour-space tag; give --from");
  }
  // The library writes only part of each pixel when it makes cmyk-ucr from any
  // other model, so such a conversion is refused rather than written.
  if (to.id == 10 && from->id != 1)
    throw UsageError("cmyk-ucr is made from rgb only, and " + in + " holds " +
                     std::string(from->name) + "; convert it to rgb first");
  // A CMYK source keeps its fourth byte; everything else is read as 24 bits.
  if (from->id != 4 && from->id != 10) source = PromoteFor(std::move(source), Need::k24, in);
  // Kept for the error message below, since source is emptied before the conversion runs.
  const uint16_t sourceBits = source.bitCount();
  Block block(ToBlock(source));
  source = Dib{};  // the block holds the picture now
  ProgressSession progress(context, "convert");
  Block result(ConvertDIBColorSpace(block.get(), from->id, to.id, progress.wanted(),
                                    progress.owner()));
  // Fetched straight after the conversion, before other calls can come between the failure and its
  // status.
  DWORD status = GetLastColorConvertError();
  // Same model on both sides: the library hands back the source itself.
  if (result && result.get() == block.get()) block.Release();
  // Comes after the shared handle has been settled, so a throw here leaves it with one owner, and
  // before the null test, so that a cancelled run is not reported as a failed conversion.
  progress.ThrowIfCancelled();
  if (!result) {
    // No result and no status either: the message then points to the pixel depth, using the depth
    // after promotion.
    if (status == 0)
      FailWithColorStatus("convert", 0,
                          "the image cannot be converted: it has " +
                              std::to_string(sourceBits) +
                              " bits per pixel, and conversion takes 24 (32 for a CMYK image)");
    FailWithColorStatus("convert", status);
  }
  // When both models were the same, block has already given up its handle, so this does not free
  // the picture that result now holds.
  block.Reset();  // the source is not needed while the result is written
  // The mark has to go into the header before saving, so the result is taken out of its block as a
  // Dib. The other models go straight to SaveResult.
  if (to.id == 10) {
    Dib marked = FromBlock(result.get());
    result.Reset();
    std::memcpy(marked.bytes.data() + kClrImportantAt, &kUcrMark, 4);
    SaveDib(out, marked, context);
    return 0;
  }
  SaveResult(out, std::move(result), context);
  return 0;
}

// Works out and checks each output name first, then splits, takes ownership of the channel
// handles, and reorders them so that names[i] and inOrder[i] describe the same channel.
int RunSplit(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"model"}, {});
  options.ExpectPositional(2, 2, "IN OUT-PREFIX");
  const ColorSpace& model = ColorSpaceNamed(options.Text("model", "rgb"));
  const std::string& in = options.positional()[0];
  const std::string& prefix = options.positional()[1];
  // The length test keeps a bare ".bmp" from becoming an empty stem. With "out/a.bmp" the stem is
  // "out/a" and the first file is "out/a-0-<channel>.bmp"; with "out/a" it ends in .png.
  bool bmp = prefix.size() > 4 && prefix.substr(prefix.size() - 4) == ".bmp";
  std::string stem = bmp ? prefix.substr(0, prefix.size() - 4) : prefix;
  std::vector<std::string> names;
  for (size_t i = 0; i < model.channels.size(); ++i) {
    names.push_back(stem + "-" + std::to_string(i) + "-" + std::string(model.channels[i]) +
                    (bmp ? ".bmp" : ".png"));
    CheckInOut(in, names.back(), context);
  }
  Block block(ToBlock(PromoteFor(ReadImageFile(in), Need::k24, in)));
  // Four slots cover the largest models, cmyk and cmyk-ucr; the others fill three.
  HGLOBAL channels[4] = {};
  int count = SplitColorChannels(block.get(), channels, static_cast<BYTE>(model.id));
  if (count == 0) {
    DWORD status = GetLastColorConvertError();
    if (status == 0)
      FailWithColorStatus("split", 0,
                          "the image must be plain 24- or 32-bit RGB (32-bit splits only "
                          "with --model rgb), not " +
                              std::to_string(FromBlock(block.get()).bitCount()) + "-bit");
    FailWithColorStatus("split", status);
  }
  // The handles get owners before the count is checked, so the throw below does not leak them.
  std::vector<Block> owned;
  for (int i = 0; i < count; ++i) owned.emplace_back(channels[i]);
  if (size_t(count) != model.channels.size())
    throw OperationError("split: the library made " + std::to_string(count) + " channels, not " +
                         std::to_string(model.channels.size()));
  std::vector<HGLOBAL> inOrder;
  // LibraryChannel turns the tool's channel position into the library's. The handles in inOrder
  // are borrowed, so owned has to stay alive until SaveResults returns.
  for (size_t i = 0; i < names.size(); ++i) inOrder.push_back(owned[LibraryChannel(model, i)].get());
  SaveResults(names, inOrder, context);
  return 0;
}

// Reads each channel as an 8-bit image, then has the library fill a ready-made 24-bit target.
int RunMerge(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"model"}, {});
  const ColorSpace& model = ColorSpaceNamed(options.Text("model", "rgb"));
  // The model decides how many positional arguments are valid, so it is read before they are
  // counted. For cmyk there must be five, with OUT at index 4; for rgb four, with OUT at index 3.
  size_t inputs = (model.id == 4 || model.id == 10) ? 4 : 3;
  options.ExpectPositional(inputs + 1, inputs + 1,
                           std::to_string(inputs) + " channel images and OUT for " +
                               std::string(model.name));
  const std::string& out = options.positional()[inputs];
  for (size_t i = 0; i < inputs; ++i) CheckInOut(options.positional()[i], out, context);
  std::vector<Block> channels;
  int32_t width = 0, height = 0;
  for (size_t i = 0; i < inputs; ++i) {
    const std::string& in = options.positional()[i];
    Dib d = PromoteFor(ReadImageFile(in), Need::kChannel, in);
    // The first channel sets the target's size. Later ones are not compared here; a mismatch comes
    // back as a failed merge.
    if (i == 0) width = d.width(), height = d.height();
    channels.emplace_back(ToBlock(d));
  }
  Block target(ToBlock(MakeDib(width, height, 24, 0)));
  // The result goes into target, and the return value only tells success (nonzero) from failure.
  // The fourth channel is null for three-channel models.
  int ok = MergeColorChannels(channels[0].get(), channels[1].get(), channels[2].get(),
                              inputs == 4 ? channels[3].get() : nullptr, target.get(),
                              static_cast<BYTE>(model.id));
  if (!ok) {
    DWORD status = GetLastColorConvertError();
    if (status == 0)
      FailWithColorStatus("merge", 0, "the channels must be 8-bit images of one size");
    FailWithColorStatus("merge", status);
  }
  channels.clear();  // not needed while the result is written
  SaveResult(out, std::move(target), context);
  return 0;
}

}  // namespace

const Command kConvertCommand = {
    "convert", "convert IN OUT --to MODEL [--from MODEL]",
    "Converts every pixel to another colour model. The result's header carries the\n"
    "model's tag, so a converted image is written as BMP (only RGB results as PNG),\n"
    "and converting it back needs no --from.\n"
    "  --to MODEL    rgb, yuv, cmy, cmyk, yiq, hsv, hsi, xyz, lab, cmyk-ucr\n"
    "                (cmyk-ucr: black generation with under-colour removal, from rgb\n"
    "                only: any other source is refused, exit 2)\n"
    "  --from MODEL  the model the input holds (default: read from its tag; rgb if none)\n"
    "Any input is read as 24 bits per pixel (a CMYK image as its 32). The library converts\n"
    "to cmyk-ucr but never back from it: a cmyk-ucr result is marked in its header\n"
    "(biClrImportant = 0x52435500, unused by 32-bit images) and converting it again\n"
    "is refused, rather than reading it as plain CMYK.\n",
    RunConvert, true};

const Command kSplitCommand = {
    "split", "split IN OUT-PREFIX [--model MODEL]",
    "Splits a plain RGB image into 8-bit grey channel images of a colour model,\n"
    "written as OUT-PREFIX-<n>-<channel>.png (or .bmp if OUT-PREFIX ends in .bmp).\n"
    "  --model MODEL  rgb (default), yuv, cmy, cmyk, yiq, hsv, hsi, xyz, lab, cmyk-ucr\n"
    "                 cmyk and cmyk-ucr give four channels, in the order cyan,\n"
    "                 magenta, yellow, black (the order merge reads them in);\n"
    "                 a 32-bit image splits only with rgb.\n",
    RunSplit};

const Command kMergeCommand = {
    "merge", "merge C0 C1 C2 [C3] OUT [--model MODEL]",
    "Merges channel images, read as the components of a colour model in the\n"
    "model's own order (C, M, Y, K for cmyk), into a 24-bit RGB image. A channel is\n"
    "any grey picture (grey or palette PNG of any depth, 16-bit samples by their high\n"
    "byte, grey BMP of any depth): each pixel's grey level is its value. A picture\n"
    "with colours that are not grey is refused.\n"
    "  --model MODEL  rgb (default), yuv, cmy, cmyk, yiq, hsv, hsi, xyz, lab, cmyk-ucr\n"
    "                 cmyk and cmyk-ucr take four channels.\n",
    RunMerge};

}  // namespace rastello
