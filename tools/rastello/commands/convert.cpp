// `convert`, `split` and `merge`: whole-image colour-space conversion and
// channel images.
#include <cstdio>

#include "commands/common.h"
#include "commands/progress_bar.h"
#include "commands/registry.h"
#include "image_io/promote.h"

namespace rastello {

namespace {

uint32_t TagOf(const Dib& dib) { return dib.compression(); }

int RunConvert(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"to", "from"}, {});
  options.ExpectPositional(2, 2, "IN OUT");
  const std::string& in = options.positional()[0];
  const std::string& out = options.positional()[1];
  if (!options.Has("to")) throw UsageError("--to MODEL is required");
  const ColorSpace& to = ColorSpaceNamed(options.Text("to", ""));
  CheckOutputName(out, to.id != 1);
  Dib source = ReadImageFile(in);
  const ColorSpace* from = nullptr;
  if (options.Has("from")) {
    from = &ColorSpaceNamed(options.Text("from", ""));
  } else {
    from = ColorSpaceForTag(TagOf(source));
    if (!from) throw UsageError(in + " carries an unknown colour-space tag; give --from");
  }
  // A CMYK source keeps its fourth byte; everything else is read as 24 bits.
  if (from->id != 4 && from->id != 10) source = PromoteFor(std::move(source), Need::k24, in);
  Block block(ToBlock(source));
  source = Dib{};
  ProgressSession progress(context, "convert");
  Block result(ConvertDIBColorSpace(block.get(), from->id, to.id, progress.wanted(),
                                    progress.owner()));
  DWORD status = GetLastColorConvertError();
  // Same model on both sides: the library hands back the source itself.
  if (result && result.get() == block.get()) block.Release();
  progress.ThrowIfCancelled();
  if (!result) {
    if (status == 0)
      throw OperationError("convert: the library returned no image and no reason (a CMYK source "
                           "must be 32 bits per pixel)");
    FailWithColorStatus("convert", status);
  }
  SaveResult(out, result.get(), context);
  return 0;
}

int RunSplit(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"model"}, {});
  options.ExpectPositional(2, 2, "IN OUT-PREFIX");
  const ColorSpace& model = ColorSpaceNamed(options.Text("model", "rgb"));
  const std::string& prefix = options.positional()[1];
  const std::string& in = options.positional()[0];
  Block block(ToBlock(PromoteFor(ReadImageFile(in), Need::k24, in)));
  HGLOBAL channels[4] = {};
  int count = SplitColorChannels(block.get(), channels, static_cast<BYTE>(model.id));
  if (count == 0) {
    DWORD status = GetLastColorConvertError();
    if (status == 0)
      throw OperationError("split: the library returned no channels and no reason (the image must "
                           "be plain RGB)");
    FailWithColorStatus("split", status);
  }
  std::vector<Block> owned;
  for (int i = 0; i < count; ++i) owned.emplace_back(channels[i]);
  std::string ext = prefix.size() > 4 && prefix.substr(prefix.size() - 4) == ".bmp" ? "" : ".png";
  std::string stem = ext.empty() ? prefix.substr(0, prefix.size() - 4) : prefix;
  std::string suffix = ext.empty() ? ".bmp" : ".png";
  for (int i = 0; i < count; ++i) {
    std::string name = i < int(model.channels.size()) ? std::string(model.channels[size_t(i)])
                                                       : "channel" + std::to_string(i);
    SaveResult(stem + "-" + std::to_string(i) + "-" + name + suffix, owned[size_t(i)].get(),
               context);
  }
  return 0;
}

int RunMerge(const std::vector<std::string>& args, const Context& context) {
  Options options(args, {"model"}, {});
  const ColorSpace& model = ColorSpaceNamed(options.Text("model", "rgb"));
  size_t inputs = (model.id == 4 || model.id == 10) ? 4 : 3;
  options.ExpectPositional(inputs + 1, inputs + 1,
                           std::to_string(inputs) + " channel images and OUT for " +
                               std::string(model.name));
  std::vector<Block> channels;
  Dib first;
  for (size_t i = 0; i < inputs; ++i) {
    Dib d = ReadImageFile(options.positional()[i]);
    if (i == 0) first = d;
    channels.emplace_back(ToBlock(d));
  }
  const std::string& out = options.positional()[inputs];
  CheckOutputName(out);
  Block target(ToBlock(MakeDib(first.width(), first.height(), 24, 0)));
  int ok = MergeColorChannels(channels[0].get(), channels[1].get(), channels[2].get(),
                              inputs == 4 ? channels[3].get() : nullptr, target.get(),
                              static_cast<BYTE>(model.id));
  if (!ok) {
    DWORD status = GetLastColorConvertError();
    if (status == 0)
      throw OperationError("merge: the library returned no image and no reason (the channels must "
                           "be 8-bit images of one size)");
    FailWithColorStatus("merge", status);
  }
  SaveResult(out, target.get(), context);
  return 0;
}

}  // namespace

const Command kConvertCommand = {
    "convert", "convert IN OUT --to MODEL [--from MODEL]",
    "Converts every pixel to another colour model. The result's header carries the\n"
    "model's tag, so a converted image is written as BMP (only RGB results as PNG),\n"
    "and converting it back needs no --from.\n"
    "  --to MODEL    rgb, yuv, cmy, cmyk, yiq, hsv, hsi, xyz, lab, cmyk-ucr\n"
    "                (cmyk-ucr: black generation with under-colour removal, from rgb only)\n"
    "  --from MODEL  the model the input holds (default: read from its tag; rgb if none)\n"
    "Any input is read as 24 bits per pixel (a CMYK image as its 32).\n",
    RunConvert};

const Command kSplitCommand = {
    "split", "split IN OUT-PREFIX [--model MODEL]",
    "Splits a plain RGB image into 8-bit grey channel images of a colour model,\n"
    "written as OUT-PREFIX-<n>-<channel>.png (or .bmp if OUT-PREFIX ends in .bmp).\n"
    "  --model MODEL  rgb (default), yuv, cmy, cmyk, yiq, hsv, hsi, xyz, lab, cmyk-ucr\n"
    "                 cmyk and cmyk-ucr give four channels, in the order magenta,\n"
    "                 yellow, black, cyan; a 32-bit image splits only with rgb.\n",
    RunSplit};

const Command kMergeCommand = {
    "merge", "merge C0 C1 C2 [C3] OUT [--model MODEL]",
    "Merges 8-bit channel images, read as the components of a colour model in the\n"
    "model's own order (C, M, Y, K for cmyk), into a 24-bit RGB image.\n"
    "  --model MODEL  rgb (default), yuv, cmy, cmyk, yiq, hsv, hsi, xyz, lab, cmyk-ucr\n"
    "                 cmyk and cmyk-ucr take four channels.\n",
    RunMerge};

}  // namespace rastello
