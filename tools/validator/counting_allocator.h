// Counts heap allocations made while a window is open, whichever library
// makes them. The validator opens the window around each Render call.
//
// In a plain build the validator executable defines malloc, calloc,
// realloc, free, the aligned allocators and every operator new and delete;
// the dynamic linker binds the module's (and libstdc++'s) calls to these,
// which forward to glibc's own entry points. Under AddressSanitizer, whose
// runtime owns malloc, the sanitizer's allocation hooks count instead.
#ifndef MORVANE_TOOLS_VALIDATOR_COUNTING_ALLOCATOR_H
#define MORVANE_TOOLS_VALIDATOR_COUNTING_ALLOCATOR_H

#include <cstddef>

namespace morvane::validator {

// Starts counting (from 0). Not nested; one window at a time.
void OpenAllocationWindow();
// Stops counting; returns the allocations made since the window opened
// (frees are not counted: a free inside Render implies an allocation too).
std::size_t CloseAllocationWindow();

}  // namespace morvane::validator

#endif  // MORVANE_TOOLS_VALIDATOR_COUNTING_ALLOCATOR_H
