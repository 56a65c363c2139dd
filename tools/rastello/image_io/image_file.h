// Reading and writing picture files by extension, and moving pictures in and out
// of the global memory blocks the library works on.
#pragma once

#include <string>

#include "image_io/raster.h"
#include "rastellox/rastellox.h"

namespace rastello {

// Reads a .bmp or .png file (decided by its signature, not its name).
Dib ReadImageFile(const std::string& path);
// Writes by the extension of `path` (.bmp or .png). The file appears whole or not
// at all: it is written beside the target under a temporary name and renamed.
void WriteImageFile(const std::string& path, const Dib& dib);
// Throws unless `path` ends in .bmp or .png (checked before any work is done).
void CheckOutputName(const std::string& path, bool tagged = false);

// A movable block holding the DIB, as a Windows caller would pass it.
HGLOBAL ToBlock(const Dib& dib);
// The DIB a block returned by the library holds, checked against the block's size.
Dib FromBlock(HGLOBAL block);

}  // namespace rastello
