// The child process behind runFailingAt: libxml2's counting allocator, the frames that
// tell libxml2's code from ours, and the report the child sends back through a pipe.
#include "alloc/failing_run.h"

#include <dlfcn.h>
#include <link.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unwind.h>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlmemory.h>

#include <algorithm>
#include <iterator>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

// The harness's own code that runs inside libxml2's calls or on a fault: the allocator
// hooks, the stack walk and the handlers. Frames in this section are nobody's fault.
#define QVALLOC_HARNESS [[gnu::section("qvalloc_harness"), gnu::noinline]]
extern "C" const char __start_qvalloc_harness[];
extern "C" const char __stop_qvalloc_harness[];

namespace qvalloc {

namespace {

// ---- Whose code an address is in ----------------------------------------------------------

struct Range {
    std::uintptr_t lo, hi;
};
std::vector<Range> libxml2Code, ourCode; // ours: this executable, the library linked in

void addExecutableSegments(const dl_phdr_info &info, std::vector<Range> &into) {
    for (int i = 0; i < info.dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info.dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
            into.push_back({info.dlpi_addr + ph.p_vaddr, info.dlpi_addr + ph.p_vaddr + ph.p_memsz});
    }
}

std::uintptr_t libxml2Base = 0;

void findModules() {
    Dl_info xml{};
    if (dladdr(dlsym(RTLD_DEFAULT, "xmlReadFile"), &xml) == 0) {
        std::fprintf(stderr, "cannot find libxml2's module\n");
        std::abort();
    }
    libxml2Base = reinterpret_cast<std::uintptr_t>(xml.dli_fbase);
    dl_iterate_phdr(
        [](dl_phdr_info *info, std::size_t, void *) {
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == '\0')
                addExecutableSegments(*info, ourCode); // the main program lists first, unnamed
            else if (info->dlpi_addr == libxml2Base)
                addExecutableSegments(*info, libxml2Code);
            return 0;
        },
        nullptr);
    if (libxml2Code.empty() || ourCode.empty()) {
        std::fprintf(stderr, "cannot find the code of libxml2 or of this program\n");
        std::abort();
    }
}

QVALLOC_HARNESS bool within(const std::vector<Range> &ranges, std::uintptr_t pc) {
    for (const Range &r : ranges)
        if (pc >= r.lo && pc < r.hi)
            return true;
    return false;
}

QVALLOC_HARNESS Culprit ownerOf(std::uintptr_t pc) {
    const auto harnessLo = reinterpret_cast<std::uintptr_t>(__start_qvalloc_harness);
    const auto harnessHi = reinterpret_cast<std::uintptr_t>(__stop_qvalloc_harness);
    if (pc >= harnessLo && pc < harnessHi)
        return Culprit::None;
    if (within(libxml2Code, pc))
        return Culprit::Libxml2;
    if (within(ourCode, pc))
        return Culprit::Ours;
    return Culprit::None; // the C library, the sanitizer runtime, libxml2's own dependencies
}

// The innermost frame of the stack that belongs to libxml2 or to us.
struct Blamed {
    Culprit culprit = Culprit::None;
    std::uintptr_t pc = 0;
};

QVALLOC_HARNESS _Unwind_Reason_Code blameFrame(_Unwind_Context *context, void *out) {
    auto &b = *static_cast<Blamed *>(out);
    const auto pc = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
    b.culprit = ownerOf(pc);
    b.pc = pc;
    return b.culprit == Culprit::None ? _URC_NO_REASON : _URC_END_OF_STACK;
}

QVALLOC_HARNESS Blamed blameStack() {
    Blamed b;
    _Unwind_Backtrace(blameFrame, &b);
    if (b.culprit == Culprit::None)
        b.pc = 0;
    return b;
}

// ---- The call into libxml2 that an allocation happens in -----------------------------------

// The innermost frame of ours below the allocation: the call site that entered libxml2,
// and that frame's own stack address, which tells apart calls from different activations.
struct Entry {
    std::uintptr_t site = 0, frame = 0;
    bool direct = false; // ours called the allocator itself (xmlFree of a string it held)
    bool operator==(const Entry &) const = default;
};

// The registers a callee saves for its caller, in DWARF numbering: where a caller keeps
// the pointers it holds across a call.
#if defined(__x86_64__)
constexpr int kCalleeSaved[] = {3, 6, 12, 13, 14, 15}; // rbx, rbp, r12-r15
#elif defined(__aarch64__)
constexpr int kCalleeSaved[] = {19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29};
#else
#error "name this architecture's callee-saved registers"
#endif

struct EntryWalk {
    Entry entry;
    bool inLibxml2 = false;
    std::uintptr_t calleeFrame = 0; // the CFA of the frame below: where our frame begins
    std::uintptr_t saved[std::size(kCalleeSaved)] = {};
};

QVALLOC_HARNESS _Unwind_Reason_Code entryFrame(_Unwind_Context *context, void *out) {
    auto &walk = *static_cast<EntryWalk *>(out);
    const auto pc = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
    const auto cfa = static_cast<std::uintptr_t>(_Unwind_GetCFA(context));
    switch (ownerOf(pc)) {
    case Culprit::Libxml2:
        walk.inLibxml2 = true;
        break;
    case Culprit::Ours:
        walk.entry = {pc, cfa, !walk.inLibxml2};
        for (std::size_t i = 0; i < std::size(kCalleeSaved); ++i)
            walk.saved[i] = static_cast<std::uintptr_t>(_Unwind_GetGR(context, kCalleeSaved[i]));
        return _URC_END_OF_STACK;
    case Culprit::None:
        break;
    }
    walk.calleeFrame = cfa;
    return _URC_NO_REASON;
}

// ---- The counting allocator ----------------------------------------------------------------

struct Counter {
    long made = 0;   // allocations asked for since the last reset
    long failAt = 0; // the allocation that fails; 0: none
    long live = 0;   // blocks handed out and not yet freed
    // Only while a traced load runs: which call each block came from.
    bool tracing = false;
    long call = 0;         // numbers the calls into libxml2, in order
    long failedCall = -1;  // the call that saw the failure
    Entry last;
    long callStart = 0; // allocations made before the current call began
    // The failed allocation: the libxml2 function our code had called, and its place in the call.
    char api[64] = {};
    long allocationOfCall = 0;
    std::unordered_map<std::uintptr_t, long> *blocks = nullptr;
    const std::uintptr_t *stackEnd = nullptr; // the high end of the work's frames
} counter;

// Marks a block of the failed call that its caller was handed: it is the caller's to free.
constexpr long kHandedOut = -2;

QVALLOC_HARNESS void markIfFailedCalls(std::uintptr_t word) {
    const auto found = counter.blocks->find(word);
    if (found != counter.blocks->end() && found->second == counter.failedCall)
        found->second = kHandedOut;
}

// Once the failed call has returned, every block of it that our frames still hold was
// handed to the caller (a document libxml2 recovered, say): what the frame of ours that
// made the next call holds, in its registers and its stack, and every frame of the work
// above it.
// Frames below (the next call's own) are not read: they may hold stale words of the
// failed call. Scanned conservatively, word by word; never instrumented, since it reads
// whole frames, padding included.
[[gnu::section("qvalloc_harness"), gnu::noinline, gnu::no_sanitize_address]] void markHandedOut(
    const EntryWalk &walk) {
    for (const std::uintptr_t r : walk.saved)
        markIfFailedCalls(r);
    const auto *word = reinterpret_cast<const std::uintptr_t *>(walk.calleeFrame);
    for (; word < counter.stackEnd; ++word)
        markIfFailedCalls(*word);
}

QVALLOC_HARNESS void noteEvent() {
    EntryWalk walk;
    _Unwind_Backtrace(entryFrame, &walk);
    if (walk.entry.direct || !(walk.entry == counter.last)) {
        ++counter.call;
        counter.callStart = counter.made;
        if (counter.failedCall >= 0 && counter.call == counter.failedCall + 1 && walk.calleeFrame != 0)
            markHandedOut(walk);
    }
    counter.last = walk.entry;
}

// The outermost frame of libxml2 below our innermost one: the function our code called.
QVALLOC_HARNESS _Unwind_Reason_Code apiFrame(_Unwind_Context *context, void *out) {
    auto &api = *static_cast<std::uintptr_t *>(out);
    const auto pc = static_cast<std::uintptr_t>(_Unwind_GetIP(context));
    const Culprit owner = ownerOf(pc);
    if (owner == Culprit::Libxml2)
        api = pc;
    return owner == Culprit::Ours ? _URC_END_OF_STACK : _URC_NO_REASON;
}

// Only exported functions have a name: a tail call into a static one leaves the caller's
// frame off the stack, and the call stays unnamed.
QVALLOC_HARNESS void noteFailedCall() {
    std::uintptr_t api = 0;
    _Unwind_Backtrace(apiFrame, &api);
    Dl_info where{};
    const char *name = api && dladdr(reinterpret_cast<void *>(api), &where) && where.dli_sname ? where.dli_sname : "";
    std::snprintf(counter.api, sizeof counter.api, "%s", name);
    counter.allocationOfCall = counter.made - counter.callStart;
}

QVALLOC_HARNESS bool refuse() {
    if (counter.tracing)
        noteEvent();
    const bool fail = ++counter.made == counter.failAt;
    if (fail && counter.tracing) {
        counter.failedCall = counter.call;
        noteFailedCall();
    }
    return fail;
}

// Blocks are known by their address only, also once freed.
QVALLOC_HARNESS void gained(std::uintptr_t block) {
    if (!block)
        return;
    ++counter.live;
    if (counter.tracing)
        (*counter.blocks)[block] = counter.call;
}

QVALLOC_HARNESS void lost(std::uintptr_t block) {
    if (!block)
        return;
    --counter.live;
    if (counter.tracing)
        counter.blocks->erase(block);
}

QVALLOC_HARNESS std::uintptr_t address(const void *block) { return reinterpret_cast<std::uintptr_t>(block); }

QVALLOC_HARNESS void *countingMalloc(std::size_t size) {
    if (refuse())
        return nullptr;
    void *p = std::malloc(size);
    gained(address(p));
    return p;
}

// Only the old block's address is used after realloc, as the key it was counted under.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
QVALLOC_HARNESS void *countingRealloc(void *block, std::size_t size) {
    if (refuse())
        return nullptr;
    const auto old = reinterpret_cast<std::uintptr_t>(block);
    void *p = std::realloc(block, size);
    if (p || size == 0)
        lost(old);
    gained(address(p));
    return p;
}
#pragma GCC diagnostic pop

QVALLOC_HARNESS char *countingStrdup(const char *text) {
    if (refuse())
        return nullptr;
    char *p = strdup(text);
    gained(address(p));
    return p;
}

QVALLOC_HARNESS void countingFree(void *block) {
    if (block && counter.tracing)
        noteEvent();
    lost(address(block));
    std::free(block);
}

// ---- The child's report ----------------------------------------------------------------------

struct Report {
    int ran;
    int crashed;
    long leaked;
    int culprit;
    std::uint32_t status;
    int accepted;
    char detail[2048];
    char api[64];
    long allocationOfCall;
};
static_assert(sizeof(Report) < PIPE_BUF, "one write, never interleaved or torn");

int reportFd = -1;

QVALLOC_HARNESS void send(const Report &r) {
    const char *p = reinterpret_cast<const char *>(&r);
    std::size_t left = sizeof r;
    while (left > 0) {
        const ssize_t n = ::write(reportFd, p, left);
        if (n <= 0)
            break;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

QVALLOC_HARNESS void reportCrash(const char *what) {
    static Report r; // no room assumed on a stack that may have overflowed
    const Blamed b = blameStack();
    Dl_info where{};
    const char *function = b.pc && dladdr(reinterpret_cast<void *>(b.pc), &where) && where.dli_sname
                               ? where.dli_sname
                               : "an unnamed function";
    r.ran = 1;
    r.crashed = 1;
    r.culprit = static_cast<int>(b.culprit);
    std::snprintf(r.detail, sizeof r.detail, "%s in %s (%s)", what, function,
                  b.culprit == Culprit::Libxml2 ? "libxml2" : b.culprit == Culprit::Ours ? "ours" : "unknown");
    std::memcpy(r.api, counter.api, sizeof r.api);
    r.allocationOfCall = counter.allocationOfCall;
    send(r);
    ::_exit(1);
}

QVALLOC_HARNESS void onSignal(int signal, siginfo_t *, void *) {
    reportCrash(signal == SIGALRM ? "hang" : strsignal(signal));
}

#if defined(__SANITIZE_ADDRESS__)
QVALLOC_HARNESS void onSanitizerReport() { reportCrash("sanitizer report"); }
#endif

} // namespace

} // namespace qvalloc

#if defined(__SANITIZE_ADDRESS__)
// UndefinedBehaviorSanitizer's runtime keeps a death callback of its own; aborting on a
// report instead of exiting sends its reports through the signal handler as well.
extern "C" const char *__ubsan_default_options() { return "abort_on_error=1"; }
#endif

namespace qvalloc {

namespace {

constexpr unsigned kChildSeconds = 60;
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGALRM};

void catchFaults() {
    static char altStack[1 << 16];
    stack_t ss{};
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    for (int s : kFaultSignals)
        sigaction(s, &sa, nullptr);
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(onSanitizerReport);
#endif
    alarm(kChildSeconds);
}

// Runs the work with the scan's end at this frame: the work's frames lie below it. The
// harness's frames above (the parent's, copied by fork) hold stale words of earlier runs,
// which may equal the address of a block libxml2 loses in this run and make its leak look
// like the caller's.
QVALLOC_HARNESS std::uint32_t runWork(const Work &work) {
    counter.stackEnd = static_cast<const std::uintptr_t *>(__builtin_frame_address(0));
    return work.run(work.context);
}

// Whose blocks are still out after a traced load.
Culprit leakCulprit() {
    if (counter.failedCall < 0)
        return Culprit::Ours; // nothing failed, yet something stayed out
    for (const auto &[block, call] : *counter.blocks)
        if (call != counter.failedCall)
            return Culprit::Ours;
    return Culprit::Libxml2;
}

[[noreturn]] void runChild(long failAt, bool trace, const Work &work) {
    catchFaults();
    std::unordered_map<std::uintptr_t, long> blocks;
    Report r{};
    std::string detail;
    const long liveBefore = counter.live;
    counter.blocks = &blocks;
    counter.made = 0;
    counter.failAt = failAt;
    counter.tracing = trace;
    r.status = runWork(work);
    // libxml2 keeps the last error's text for whoever asks: state, not a leak.
    xmlResetLastError();
    counter.tracing = false;
    counter.failAt = 0;
    r.leaked = counter.live - liveBefore;
    if (r.leaked != 0 && trace)
        r.culprit = static_cast<int>(leakCulprit());
    r.ran = 1;
    r.accepted = work.check(work.context, r.status, detail);
    std::snprintf(r.detail, sizeof r.detail, "%s", detail.c_str());
    std::memcpy(r.api, counter.api, sizeof r.api);
    r.allocationOfCall = counter.allocationOfCall;
    send(r);
    ::_exit(0);
}

Outcome runOnce(long failAt, bool trace, const Work &work) {
    int fds[2];
    if (pipe(fds) != 0)
        return {false, false, 0, Culprit::None, 0, false, "pipe failed", "", 0};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return {false, false, 0, Culprit::None, 0, false, "fork failed", "", 0};
    if (child == 0) {
        ::close(fds[0]);
        reportFd = fds[1];
        runChild(failAt, trace, work);
    }
    ::close(fds[1]);
    Report r{};
    std::size_t got = 0;
    while (got < sizeof r) {
        const ssize_t n = ::read(fds[0], reinterpret_cast<char *>(&r) + got, sizeof r - got);
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int wstatus = 0;
    waitpid(child, &wstatus, 0);
    Outcome o;
    if (got != sizeof r) {
        o.crashed = true;
        o.culprit = Culprit::Ours;
        o.detail = "the child ended without a report";
        if (WIFSIGNALED(wstatus))
            o.detail += std::string(": ") + strsignal(WTERMSIG(wstatus));
        return o;
    }
    r.detail[sizeof r.detail - 1] = '\0';
    r.api[sizeof r.api - 1] = '\0';
    return {true,     r.crashed != 0, r.leaked, static_cast<Culprit>(r.culprit), r.status, r.accepted != 0,
            r.detail, r.api,          r.allocationOfCall};
}

} // namespace

bool installCountingAllocator() {
    findModules();
    return xmlMemSetup(countingFree, countingMalloc, countingRealloc, countingStrdup) == 0;
}

long allocationsSinceLastAsked() {
    const long made = counter.made;
    counter.made = 0;
    return made;
}

Outcome runFailingAt(long failAt, const Work &work) {
    Outcome o = runOnce(failAt, false, work);
    // Tracing each call costs a stack walk per allocation: only a leak or a crash pays for
    // it. A crash traced is the same crash: the allocations do not change.
    if (o.ran && (o.crashed || o.leaked != 0))
        o = runOnce(failAt, true, work);
    return o;
}

void failFromHere(long k) {
    counter.made = 0;
    counter.failAt = k;
}

} // namespace qvalloc
