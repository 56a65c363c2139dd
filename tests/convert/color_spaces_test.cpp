// The id table of the conversions agrees with the tag check of the DIB model:
// an image is accepted for an id exactly when it carries the tag that a
// conversion to that id writes, and never for id 10.
#include "kernels/color_spaces.h"

#include <gtest/gtest.h>

#include "frame/dib.h"

namespace {

TEST(ColorSpaces, TagsAgreeWithTheTagCheck) {
  for (uint32_t id = 0; id <= 12; ++id) {
    for (uint32_t tag = 0; tag <= 20; ++tag) {
      const bool accepted = rx::dib::ColorTagMatches(static_cast<int32_t>(id), tag);
      const bool written = rx::kernels::IsColorSpaceId(id) && id != rx::kernels::kCmykUcrId &&
                           rx::kernels::SpaceOf(id).tag == tag;
      EXPECT_EQ(accepted, written) << "id " << id << ", tag " << tag;
    }
  }
  EXPECT_EQ(rx::kernels::SpaceOf(rx::kernels::kCmykUcrId).tag,
            rx::kernels::SpaceOf(rx::kernels::kCmykId).tag);
}

}  // namespace
