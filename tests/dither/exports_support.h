// The dither exports as the tests see them: a table of every export variant with
// the scheme, mode and depths it stands for, and small helpers shared by the
// export tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "reference.h"
#include "rastellox/rastellox.h"
#include "test_dib.h"

namespace dithertest {

enum class Family { kDiffusion, kWindow };

struct ExportVariant {
  const char* name;
  HGLOBAL (*call)(HGLOBAL source, int bits);
  Family family;
  Scheme scheme;                  // for the diffusion family
  bool accumulatesBilevel;        // mode for 1- and 4-bit targets
  bool accumulatesEightBit;       // mode for 8-bit targets
  bool halved;                    // for the window family: sharp
  std::vector<int> acceptedBits;
};

// Every export of the shared frame, the flagged ones with flag 0 and flag 1.
const std::vector<ExportVariant>& AllVariants();
// The variant of that name (fails the test when there is none).
const ExportVariant& Variant(const std::string& name);

// The result block the variant should return, from the restatement.
std::vector<uint8_t> Expected(const ExportVariant& v, const rxtest::Image& source, int bits);

// The calling thread's filter status word.
uint32_t FilterStatus();

// Empty when equal; otherwise where and how the blocks first differ.
std::string FirstDifference(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected);

// Whether the tests run under a sanitizer (then large sweeps are sampled).
bool Sanitized();

}  // namespace dithertest
