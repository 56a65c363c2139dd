// The subcommands, each defined in its own file.
#pragma once

#include "commands/common.h"

namespace rastello {

// Gives the command objects external linkage, so that other sources can refer to them. Without the
// extern seen first, a const defined at namespace scope would stay local to its own file and fail
// to link.
extern const Command kVersionCommand;
extern const Command kPixelCommand;
extern const Command kConvertCommand;
extern const Command kSplitCommand;
extern const Command kMergeCommand;
extern const Command kBrightnessContrastCommand;
extern const Command kHueSaturationCommand;
extern const Command kCmykLevelsCommand;
extern const Command kGammaCommand;
extern const Command kDesaturateCommand;
extern const Command kReplaceColorCommand;
extern const Command kFilterCommand;
extern const Command kDitherCommand;
extern const Command kSheetCommand;

}  // namespace rastello
