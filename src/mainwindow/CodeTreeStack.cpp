#include "CodeTreeStack.h"

#include <cstdint>
#include <exception>
#include <sys/mman.h>
#include <ucontext.h>

#if defined(__SANITIZE_ADDRESS__)
#define TROVELLA_ASAN_FIBERS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TROVELLA_ASAN_FIBERS 1
#endif
#endif
#ifdef TROVELLA_ASAN_FIBERS
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

// 256 MB hold some 800,000 open levels, more than the view could lay out in an hour (its layout grows
// with the square of the open depth). The pages are reserved, and backed by memory only as deep as a
// layout reaches.
constexpr size_t StackBytes = size_t(256) << 20;
constexpr size_t GuardBytes = 64 * 1024;

// One per thread that used it, unmapped when the thread ends.
struct ThreadStack
{
    void* base = nullptr;
    bool active = false;
    bool failed = false;

    ~ThreadStack()
    {
        if (base)
            munmap(base, StackBytes);
    }

    bool reserve()
    {
        if (base || failed)
            return base != nullptr;
        void* p = mmap(nullptr, StackBytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
        if (p == MAP_FAILED) {
            failed = true;
            return false;
        }
        mprotect(p, GuardBytes, PROT_NONE); // an overflow faults rather than writes elsewhere
        base = p;
        return true;
    }
};

thread_local ThreadStack t_stack;

struct Call
{
    const std::function<void()>* work = nullptr;
    std::exception_ptr failure;
    const void* callerBottom = nullptr; // the calling stack, for the sanitizer's switch back
    size_t callerSize = 0;
};

void entry(unsigned high, unsigned low)
{
    auto* call = reinterpret_cast<Call*>((std::uintptr_t(high) << 32) | std::uintptr_t(low));
#ifdef TROVELLA_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(nullptr, &call->callerBottom, &call->callerSize);
#endif
    try {
        (*call->work)();
    } catch (...) {
        call->failure = std::current_exception(); // thrown again on the caller's stack
    }
#ifdef TROVELLA_ASAN_FIBERS
    // Back to the caller for good: this run's fake frames go with it.
    __sanitizer_start_switch_fiber(nullptr, call->callerBottom, call->callerSize);
#endif
}

} // namespace

bool CodeTreeStack::active()
{
    return t_stack.active;
}

void CodeTreeStack::run(const std::function<void()>& work)
{
    ThreadStack& stack = t_stack;
    if (stack.active || !stack.reserve()) {
        work();
        return;
    }
    Call call;
    call.work = &work;
    ucontext_t caller;
    ucontext_t callee;
    getcontext(&callee);
    callee.uc_stack.ss_sp = stack.base;
    callee.uc_stack.ss_size = StackBytes;
    callee.uc_link = &caller;
    const auto address = reinterpret_cast<std::uintptr_t>(&call);
    makecontext(&callee, reinterpret_cast<void (*)()>(entry), 2, unsigned(address >> 32),
                unsigned(address & 0xffffffffu));
    stack.active = true;
#ifdef TROVELLA_ASAN_FIBERS
    void* fakeStack = nullptr;
    __sanitizer_start_switch_fiber(&fakeStack, stack.base, StackBytes);
#endif
    swapcontext(&caller, &callee);
#ifdef TROVELLA_ASAN_FIBERS
    __sanitizer_finish_switch_fiber(fakeStack, nullptr, nullptr);
#endif
    stack.active = false;
    if (call.failure)
        std::rethrow_exception(call.failure);
}
