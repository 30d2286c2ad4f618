// The host's side of every service entry the module calls. A module is plain
// procedural code that knows nothing of C++ exceptions: one thrown by the
// host (std::bad_alloc when memory runs out, above all) must never unwind
// through the module's frames. Every function the host hands the module (in
// the service records, the command context, mesh edits and views, both panel
// toolkits) is entered through Guarded<F>, which ends such an exception at
// the host's side of the call: the call fails (a null, a zero or an empty
// text, as a refusal looks) and the run has a host fault, so that its result
// is not trusted (morphhost: status 3 "out of memory", nothing written).
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

namespace host {

// The run's count of guarded calls that may allocate (RunRecord::serviceCalls)
// and the one the fault plan makes run out of memory
// (FaultPlan::failServiceMemory; 0 never), set as a run begins.
struct ServiceCallCounter {
    uint64_t calls = 0;
    uint64_t failAt = 0;
};
extern ServiceCallCounter gServiceCalls;

// Records the failed call in the run in progress (nothing when none runs):
// a host fault, and RunRecord::outOfMemory when memory ran out. Allocates
// nothing that could throw.
void ServiceCallFailed(bool outOfMemory) noexcept;

template <class R>
R ServiceFailureValue() {
    // A text the module may read whatever it expected (a layer list, a name).
    if constexpr (std::is_same_v<R, const char *>) return "";
    else return R();
}

template <auto F, bool MayAllocate>
struct ServiceGuard;

template <class R, class... A, R (*F)(A...), bool MayAllocate>
struct ServiceGuard<F, MayAllocate> {
    static R call(A... args) noexcept {
        try {
            // The fault plan's allocation failure inside a host service.
            if (MayAllocate && ++gServiceCalls.calls == gServiceCalls.failAt) throw std::bad_alloc();
            return F(args...);
        } catch (const std::bad_alloc &) {
            ServiceCallFailed(true);
        } catch (...) {
            ServiceCallFailed(false);
        }
        if constexpr (!std::is_void_v<R>) return ServiceFailureValue<R>();
    }
};

// The guarded entry of the host function F, to put into a service record.
// The fault plan's n-th call (FaultPlan::failServiceMemory) counts the calls
// that may allocate, where memory can run out; the others (queries of what
// is there, and settings a module relies on, such as a panel's user data)
// are entered through GuardedNoAllocation.
template <auto F>
constexpr auto Guarded = &ServiceGuard<F, true>::call;
template <auto F>
constexpr auto GuardedNoAllocation = &ServiceGuard<F, false>::call;

} // namespace host
