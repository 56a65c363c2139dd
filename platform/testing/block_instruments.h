/*
 * The block layer's instruments for tests: the live-block count, the allocation
 * and lock counters and fault injection. They are not part of the installed
 * library: test programs that link the library's objects get them from the
 * rx_block_instruments objects, test programs that link the shared object link
 * the test-only build of it (instrumented/librastellox.so in the build tree),
 * and on Windows the test programs count and fail the system's block functions
 * through their import slots (tests/windows/support/block_hooks.cpp).
 */
#ifndef RASTELLOX_PLATFORM_TESTING_BLOCK_INSTRUMENTS_H
#define RASTELLOX_PLATFORM_TESTING_BLOCK_INSTRUMENTS_H

#include <stddef.h>

#ifdef _WIN32
#define RX_INSTRUMENT_API
#else
#define RX_INSTRUMENT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Number of blocks currently allocated and not yet freed, by anyone. */
RX_INSTRUMENT_API size_t RxLiveBlockCount(void);

/* Fault injection: make the nth allocation (GlobalAlloc) or the nth lock
 * (GlobalLock) from now on fail, counting from 1. With `persistent` non-zero every
 * later one fails too. n = 0 turns injection off. The counters are per process. */
RX_INSTRUMENT_API void RxFailAllocation(unsigned n, int persistent);
RX_INSTRUMENT_API void RxFailLock(unsigned n, int persistent);
/* GlobalAlloc and GlobalLock calls made since the last RxFail* call, failed ones
 * included. Every RxFail* call restarts both counts. Until the first RxFail* call
 * of the process nothing is counted (the block functions then touch no counter). */
RX_INSTRUMENT_API unsigned RxAllocationCount(void);
RX_INSTRUMENT_API unsigned RxLockCount(void);

#ifdef __cplusplus
}
#endif

#endif /* RASTELLOX_PLATFORM_TESTING_BLOCK_INSTRUMENTS_H */
