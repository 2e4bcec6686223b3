// Where running out of memory is met.
//
// std::bad_alloc is caught in few places, each named:
//  - the command runner (TPaper::RunRecorded) and the players refuse a
//    command whole when its step, its undo record or its change cannot have
//    its memory;
//  - the allocator (the tile store, the slab allocator) answers a block it
//    cannot have with nullptr;
//  - the file readers refuse a file they cannot hold;
//  - everything else that may run out of memory outside a command (a
//    model's list, a dialog's preview, a widget's image, a manager making
//    its tables) runs that work through TryAllocate, which answers false
//    instead, and says what failed where the person sees it.
#pragma once

#include <new>
#include <type_traits>

namespace kp {

// Runs work; false when it ran out of memory (std::bad_alloc), true when it
// ran to its end. What work answers it leaves in what it captured.
template <class Work>
bool TryAllocate(Work&& work) {
  try {
    work();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

// Runs work and answers what it answers, or refused when it ran out of
// memory.
template <class Work>
std::invoke_result_t<Work&> TryAllocateOr(std::invoke_result_t<Work&> refused, Work&& work) {
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return refused;
  }
}

}  // namespace kp
