// The notification handler by reason, as the loader would call it. This program
// links the frame's objects, so process attach already ran before main.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <thread>
#include <vector>

#include "frame/entry.h"
#include "frame/thread_context.h"
#include "platform/os.h"
#include "rastellox/rastellox.h"

namespace {

using rx::DllMain;

TEST(DllMain, UnknownReasonsAreRefusedAndChangeNothing) {
  const size_t before = RxLiveBlockCount();
  for (uint32_t reason : {4u, 5u, 100u, 0x80000000u, 0xFFFFFFFFu}) {
    EXPECT_EQ(DllMain(rx::ModuleInstance(), reason, nullptr), 0) << reason;
  }
  EXPECT_EQ(RxLiveBlockCount(), before);
}

TEST(DllMain, InstanceIsTheModuleHoldingTheLibrary) {
  ASSERT_NE(rx::ModuleInstance(), nullptr);
  char16_t path[4096];
  const uint32_t length = rx::os::GetModuleFileNameW(rx::ModuleInstance(), path, 4096);
  ASSERT_GT(length, 0u);
  const std::u16string name(path, length);
  // The objects are linked into this test program, so the instance is the program.
  EXPECT_NE(name.find(u"frame_entry_test"), std::u16string::npos);
}

TEST(DllMain, ThreadAttachThatCannotMakeARecordLeavesItToTheFirstCall) {
  std::thread([] {
    const size_t before = RxLiveBlockCount();
    RxFailAllocation(1, 0);
    EXPECT_EQ(DllMain(rx::ModuleInstance(), rx::kThreadAttach, nullptr), 1)
        << "the thread is not ended inside the notification";
    EXPECT_EQ(RxAllocationCount(), 1u) << "the record allocation was tried and failed";
    RxFailAllocation(0, 0);
    EXPECT_EQ(RxLiveBlockCount(), before);
    rx::ThreadContext& context = rx::CurrentThreadContext();  // made now
    EXPECT_EQ(RxLiveBlockCount(), before + 1);
    EXPECT_EQ(context.lastColorError, 0u);
  }).join();
}

TEST(DllMain, ThreadAttachMakesAZeroRecordAndDetachFreesIt) {
  std::thread([] {
    const size_t before = RxLiveBlockCount();
    EXPECT_EQ(DllMain(rx::ModuleInstance(), rx::kThreadAttach, nullptr), 1);
    EXPECT_EQ(RxLiveBlockCount(), before + 1);
    RxFailAllocation(0, 0);
    rx::ThreadContext& context = rx::CurrentThreadContext();
    EXPECT_EQ(RxAllocationCount(), 0u) << "the attach notification made the record";
    EXPECT_EQ(context.lastColorError, 0u);
    EXPECT_EQ(context.progressWindow, nullptr);

    EXPECT_EQ(DllMain(rx::ModuleInstance(), rx::kThreadDetach, nullptr), 1);
    EXPECT_EQ(RxLiveBlockCount(), before);
    // The detach handler leaves its stale value in place; give the thread a live
    // record again so that its exit frees a real one.
    EXPECT_EQ(DllMain(rx::ModuleInstance(), rx::kThreadAttach, nullptr), 1);
  }).join();
}

TEST(DllMain, ProcessDetachFreesTheCallersRecordAndAttachStartsAfresh) {
  rx::os::Module instance = rx::ModuleInstance();
  rx::CurrentThreadContext().lastColorError = 9;
  const size_t before = RxLiveBlockCount();

  EXPECT_EQ(DllMain(instance, rx::kProcessDetach, nullptr), 1);
  EXPECT_EQ(RxLiveBlockCount(), before - 1);
  // The platform's version has bit 31 clear, so the once-flags are never
  // consulted and the library can be attached again.
  EXPECT_EQ(DllMain(instance, rx::kProcessAttach, nullptr), 1);
  EXPECT_EQ(RxLiveBlockCount(), before);
  EXPECT_EQ(rx::ModuleInstance(), instance);
  EXPECT_EQ(GetLastColorConvertError(), 0u) << "a fresh record for the attaching thread";
}

TEST(DllMain, ProcessAttachFailsWhenNoStorageIndexIsLeft) {
  rx::os::Module instance = rx::ModuleInstance();
  ASSERT_EQ(DllMain(instance, rx::kProcessDetach, nullptr), 1);
  std::vector<uint32_t> taken;
  for (uint32_t index; (index = rx::os::TlsAlloc()) != rx::os::kTlsOutOfIndexes;)
    taken.push_back(index);
  const size_t before = RxLiveBlockCount();
  EXPECT_EQ(DllMain(instance, rx::kProcessAttach, nullptr), 0);
  EXPECT_EQ(RxLiveBlockCount(), before) << "no record without an index";
  for (uint32_t index : taken) rx::os::TlsFree(index);
  ASSERT_EQ(DllMain(instance, rx::kProcessAttach, nullptr), 1);
  EXPECT_EQ(RxLiveBlockCount(), before + 1);
}

}  // namespace
