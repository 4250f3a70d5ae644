// allocation_count() tells how many heap allocations the test program has made so far (malloc,
// calloc, realloc, and operator new through them); compare it before and after a call to see
// whether the call allocated. allocated_bytes() adds up the sizes asked for (a realloc counts its
// new size), so the difference across a call bounds what the call held at any one time. Counted
// in allocation_count_test.cpp, for every thread.
#ifndef VOST_TEST_ALLOCATION_COUNT_HPP
#define VOST_TEST_ALLOCATION_COUNT_HPP

namespace vost_test {
unsigned long allocation_count();
unsigned long long allocated_bytes();
}  // namespace vost_test

#endif
