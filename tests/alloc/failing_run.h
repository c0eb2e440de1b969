// Runs a piece of work in a child process with libxml2's Nth allocation failing, and says
// how it ended and, for a crash or a leak, whose code is at fault: libxml2's or ours.
#pragma once

#include <cstdint>
#include <string>

namespace qvalloc {

// Replaces libxml2's allocator with the counting one. Call first in main, before libxml2
// does anything: the allocator is process-wide. False when libxml2 refused it.
bool installCountingAllocator();

// Allocations libxml2 asked for since the last call.
long allocationsSinceLastAsked();

enum class Culprit : std::uint8_t { None, Libxml2, Ours };

struct Outcome {
    bool ran = false;      // the child reported back (else it vanished without a word)
    bool crashed = false;  // a signal, a sanitizer report or a hang
    long leaked = 0;       // blocks still out after the work
    Culprit culprit = Culprit::None;
    std::uint32_t status = 0;
    bool accepted = false; // the work's own verdict on its result
    std::string detail;    // the work's complaint, or where the crash or leak happened
    // For a crash or a leak: the libxml2 function the work called when the allocation
    // failed ("" when not known), and which allocation of that call it was (from 1).
    std::string api;
    long allocationOfCall = 0;
};

// The work: run() under the failing allocator, then check() on its result with plain
// allocations, which accepts it or says why not (at most a few kB).
struct Work {
    std::uint32_t (*run)(void *context);
    bool (*check)(void *context, std::uint32_t status, std::string &detail);
    void *context;
};

// Forks; the child makes run()'s allocation number failAt fail (0: none) and reports.
// A crash is blamed on the innermost frame in libxml2 or in this executable (the test
// harness's own frames and other libraries' are passed over). A leak is libxml2's when
// every block still out was allocated within the one call into libxml2 that saw the
// failure and was not handed to the caller (libxml2 lost its own half-built work), and
// ours when any block comes from another call or from what the failed call returned:
// something the caller was handed and never released. A block counts as handed over when
// the caller still holds it at its next call into libxml2.
Outcome runFailingAt(long failAt, const Work &work);

// Inside run(): the count starts again, and the k-th allocation from here fails.
void failFromHere(long k);

} // namespace qvalloc
