// vost/vector.hpp - a growable array of values in one contiguous block
// linear_vector<T> owns its elements and constructs, copies, moves and destroys each one as a T
// (elements that own memory, such as XML nodes, are safe); raw bytes of live objects are never
// moved. Storage comes from std::allocator<T>; growing doubles the slot count (reserve() asks for
// an exact count), so append is amortised constant. Growth moves the elements when their move
// cannot throw, and copies them otherwise, so a failed growth leaves the vector as it was.
// Index rules:
//   - operator[] with an index at or past size() is a caller's error and throws std::out_of_range;
//     it never grows the vector;
//   - insert(index, v) with index past size() appends;
//   - remove(index, count) removes what exists of the range: an index past size() removes
//     nothing, a count that runs past the end stops at the end.
// Sizes are 32-bit: growing past 2^32 - 1 elements throws std::length_error. Allocation failure
// passes out as std::bad_alloc. T may be incomplete where the vector is declared (a node type may
// hold a vector of itself); it must be complete where operations are used.
#ifndef VOST_VECTOR_HPP
#define VOST_VECTOR_HPP

#include "vost/detail/abi.hpp"
#include "vost/detail/length_check.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

VOST_NAMESPACE_BEGIN

template <typename T> struct linear_vector {
 protected:
  T* pool;              // element storage; null when poolsize is 0
  unsigned poolsize;    // slots allocated
  unsigned objectsize;  // slots holding live elements, always <= poolsize

 public:
  linear_vector() noexcept : pool(nullptr), poolsize(0), objectsize(0) {}
  linear_vector(std::initializer_list<T> list) : linear_vector() { assign(list.begin(), list.size()); }
  linear_vector(const linear_vector& source) : linear_vector() { assign(source.pool, source.objectsize); }
  linear_vector(linear_vector&& source) noexcept
      : pool(source.pool), poolsize(source.poolsize), objectsize(source.objectsize) {
    source.pool = nullptr;
    source.poolsize = source.objectsize = 0;
  }
  ~linear_vector() { reset(); }

  linear_vector& operator=(const linear_vector& source) {
    if (this != &source) *this = linear_vector(source);
    return *this;
  }
  linear_vector& operator=(linear_vector&& source) noexcept {
    if (this != &source) {
      reset();
      std::swap(pool, source.pool);
      std::swap(poolsize, source.poolsize);
      std::swap(objectsize, source.objectsize);
    }
    return *this;
  }

  unsigned size() const { return objectsize; }
  unsigned capacity() const { return poolsize; }

  // Destroys every element and releases the storage.
  void reset() {
    destroy(pool, pool + objectsize);
    if (pool) std::allocator<T>().deallocate(pool, poolsize);
    pool = nullptr;
    poolsize = objectsize = 0;
  }

  // Makes room for at least `count` elements without further allocation; never shrinks.
  void reserve(unsigned count) {
    if (count <= poolsize) return;
    T* fresh = std::allocator<T>().allocate(count);
    try {
      if constexpr (std::is_nothrow_move_constructible_v<T> || !std::is_copy_constructible_v<T>) {
        construct(std::make_move_iterator(pool), std::make_move_iterator(pool + objectsize), fresh);
      } else {
        construct(static_cast<const T*>(pool), static_cast<const T*>(pool + objectsize), fresh);
      }
    } catch (...) {
      std::allocator<T>().deallocate(fresh, count);
      throw;
    }
    destroy(pool, pool + objectsize);
    if (pool) std::allocator<T>().deallocate(pool, poolsize);
    pool = fresh;
    poolsize = count;
  }

  // Destroys elements past `count`, or appends value-initialised ones up to it.
  void resize(unsigned count) {
    if (count < objectsize) {
      destroy(pool + count, pool + objectsize);
    } else if (count > objectsize) {
      reserve(count);
      T* built = pool + objectsize;
      try {
        for (; built != pool + count; ++built) ::new (static_cast<void*>(built)) T();
      } catch (...) {
        destroy(pool + objectsize, built);
        throw;
      }
    }
    objectsize = count;
  }

  // Adds value at the end. Taken by value, so appending an element of this vector is safe.
  void append(T value) {
    if (objectsize == poolsize) reserve(grown());
    ::new (static_cast<void*>(pool + objectsize)) T(std::move(value));
    objectsize++;
  }

  // Puts value before the element at index (at the end when index >= size()).
  void insert(unsigned index, T value) {
    append(std::move(value));
    if (index < objectsize - 1) std::rotate(pool + index, pool + objectsize - 1, pool + objectsize);
  }

  // Removes `count` elements from index on, as far as they exist.
  void remove(unsigned index, unsigned count = 1) {
    if (index >= objectsize || count == 0) return;  // moving onto themselves would empty them
    count = std::min(count, objectsize - index);
    std::move(pool + index + count, pool + objectsize, pool + index);
    destroy(pool + objectsize - count, pool + objectsize);
    objectsize -= count;
  }

  T& operator[](unsigned index) { return pool[checked(index)]; }
  const T& operator[](unsigned index) const { return pool[checked(index)]; }

  T* begin() { return pool; }
  T* end() { return pool + objectsize; }
  const T* begin() const { return pool; }
  const T* end() const { return pool + objectsize; }

 private:
  // The elements are exactly T (held by value), so the destructor is named, not looked up
  // virtually: node types with virtual functions need no virtual destructor here.
  static void destroy(T* first, T* last) noexcept {
    for (; first != last; ++first) first->T::~T();
  }

  // Constructs a T from each *first at to onwards; on a throw destroys what it built.
  template <typename Iterator> static void construct(Iterator first, Iterator last, T* to) {
    T* built = to;
    try {
      for (; first != last; ++first, ++built) ::new (static_cast<void*>(built)) T(*first);
    } catch (...) {
      destroy(to, built);
      throw;
    }
  }

  unsigned checked(unsigned index) const {
    if (index >= objectsize) throw std::out_of_range("vost::linear_vector: index past the end");
    return index;
  }

  static constexpr const char* too_many = "vost::linear_vector: more than 2^32 - 1 elements";

  unsigned grown() const {
    detail::require_length(std::uint64_t(objectsize) + 1, 0xffffffffu, too_many);
    if (poolsize < 4) return 4;
    return poolsize > 0x7fffffffu ? 0xffffffffu : poolsize * 2;
  }

  // Fills an empty vector with copies of count elements.
  void assign(const T* first, std::size_t count) {
    unsigned n = detail::require_length(count, 0xffffffffu, too_many);
    if (n == 0) return;
    reserve(n);
    construct(first, first + n, pool);  // on a throw, the caller's destructor
    objectsize = n;                     // (or reset) releases the storage
  }
};

VOST_NAMESPACE_END

#endif
