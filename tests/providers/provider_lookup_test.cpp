// Where the provider is found, built once per layout of the program's folder:
// RX_LAYOUT names it, RX_MISSING_ENTRIES is the set of entries (bits of
// RX_ENTRY_...) that the provider found there lacks, RX_PROVIDER_FOUND whether
// any provider file is found at all.
#include <gtest/gtest.h>

#include "entry_calls.h"
#include "provider_host.h"

namespace {

using rx::DialogOutcome;

TEST(ProviderLookup, EntriesAreFoundOrReportedMissing) {
  rx::ThreadContext& ctx = rx::CurrentThreadContext();
  for (const rxtest::EntryCall& e : rxtest::EntryCalls()) {
    SCOPED_TRACE(testing::Message() << RX_LAYOUT << ": " << e.name);
    const bool missing = (RX_MISSING_ENTRIES & (1u << e.entry)) != 0;
    rxtest::ResetProviderScript(1);
    rxtest::ProviderScript().writeValues[e.entry] = 1;
    rxtest::ProviderScript().values = rxtest::DialogValues();
    const int loadsBefore = rxtest::ProviderLoads();
    ctx.lastColorError = 0;

    RxProviderValues caller = rxtest::CallerValues();
    const DialogOutcome outcome = e.call(ctx, caller);

    if (missing) {
      // No dialog: status 7, and the operation goes on with its own values.
      EXPECT_EQ(outcome, DialogOutcome::kUnavailable);
      EXPECT_EQ(ctx.lastColorError, 7u);
      EXPECT_EQ(rxtest::ProviderScript().calls[e.entry], 0);
      EXPECT_EQ(rxtest::EntryFields(e.entry, caller),
                rxtest::EntryFields(e.entry, rxtest::CallerValues()));
    } else {
      EXPECT_EQ(outcome, DialogOutcome::kConfirmed);
      EXPECT_EQ(ctx.lastColorError, 0u);
      EXPECT_EQ(rxtest::ProviderScript().calls[e.entry], 1);
      EXPECT_EQ(rxtest::EntryFields(e.entry, caller),
                rxtest::EntryFields(e.entry, rxtest::DialogValues()));
    }
    EXPECT_EQ(rxtest::ProviderLoads(), loadsBefore + (RX_PROVIDER_FOUND ? 1 : 0));
    EXPECT_EQ(rxtest::ProvidersLoaded(), 0);
    EXPECT_FALSE(rxtest::ProviderStillMapped());
  }
}

}  // namespace
