/*
 * Checks how vost::function stores, calls, copies, moves and releases its target, mostly through
 * the `hook` signature. Plain tests cover emptiness, rejected conversions and calls. The
 * function_counts tests store `counted` objects, whose static counters show what one operation
 * copied, moved or released. The fixture zeroes the counters before a test and expects no live
 * target after it, so a leaked target fails the test.
 */
#include <vost/function.hpp>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

namespace {

using hook = vost::function<long int(const char*&)>;

// A target that records what happens to it: `live` counts the objects in existence. Each call
// advances the cursor by one and returns the target's id.
struct counted {
  // Shared by all objects, so a test compares values around one operation. Every constructor
  // raises live and the destructor lowers it; within a test, copies and moves only grow.
  static inline int copies = 0, moves = 0, live = 0;
  long id;
  explicit counted(long id_) : id(id_) { live++; }
  counted(const counted& other) : id(other.id) { copies++, live++; }
  counted(counted&& other) noexcept : id(other.id) { moves++, live++; }
  ~counted() { live--; }
  long operator()(const char*& s) const {
    s++;
    return id;
  }
};

class function_counts : public ::testing::Test {
 protected:
  void SetUp() override { counted::copies = counted::moves = counted::live = 0; }
  void TearDown() override { EXPECT_EQ(counted::live, 0); }  // every target released
};

long skip_two(const char*& s) {
  s += 2;
  return 2;
}

TEST(function, empty_until_given_a_target) {
  hook none;
  EXPECT_FALSE(none);
  EXPECT_EQ(none.callback, nullptr);
  EXPECT_FALSE(hook(nullptr));
  EXPECT_FALSE(hook(static_cast<long (*)(const char*&)>(nullptr)));
  // An int-returning pointer does not match hook's exact signature, yet its null must still give
  // an empty function.
  EXPECT_FALSE(hook(static_cast<int (*)(const char*&)>(nullptr)));  // through the callable path
  EXPECT_TRUE(hook(skip_two));
  static_assert(std::is_nothrow_default_constructible_v<hook>);
}

TEST(function, untyped_pointers_and_mismatched_callables_do_not_compile) {
  static_assert(!std::is_constructible_v<hook, void*>);
  static_assert(!std::is_constructible_v<hook, const void*>);
  static_assert(!std::is_constructible_v<hook, int*>);
  static_assert(!std::is_constructible_v<hook, long (*)(int)>);
  static_assert(!std::is_assignable_v<hook&, void*>);
  auto takes_int = [](int) { return 1L; };
  static_assert(!std::is_constructible_v<hook, decltype(takes_int)>);
  static_assert(std::is_constructible_v<hook, counted>);
}

TEST(function, call_passes_references_through) {
  const char* text = "abcd";
  const char* cursor = text;
  hook f = skip_two;
  EXPECT_EQ(f(cursor), 2);
  EXPECT_EQ(cursor, text + 2);

  // The cursor stands at text + 2 after the first call, so this target returns 'c' and leaves text
  // + 3.
  f = [](const char*& s) -> long { return *s++; };
  EXPECT_EQ(f(cursor), 'c');
  EXPECT_EQ(cursor, text + 3);

  // A move-only argument taken by value must be forwarded by moving; a copy would not compile.
  vost::function<int(std::unique_ptr<int>, int&)> take = [](std::unique_ptr<int> p, int& out) {
    out = *p;
    return 1;
  };
  int out = 0;
  EXPECT_EQ(take(std::make_unique<int>(5), out), 1);
  EXPECT_EQ(out, 5);
}

TEST(function, mutable_target_keeps_state_and_copies_do_not_share_it) {
  vost::function<int()> next = [n = 0]() mutable { return ++n; };
  EXPECT_EQ(next(), 1);
  // The copy takes n as 1, so each function then yields 2 and 3 on its own.
  vost::function<int()> copy = next;
  EXPECT_EQ(next(), 2);
  EXPECT_EQ(copy(), 2);
  EXPECT_EQ(copy(), 3);
  EXPECT_EQ(next(), 3);
}

TEST_F(function_counts, copy_copies_the_target_once) {
  hook original = counted(7);
  // Read after construction, so copies made while storing the target do not count.
  int copies = counted::copies;
  hook copy(original);
  EXPECT_EQ(counted::copies, copies + 1);
  EXPECT_NE(copy.callback, original.callback);
  const char* s = "xyz";
  EXPECT_EQ(copy(s), 7);
  EXPECT_EQ(original(s), 7);

  hook assigned = counted(9);
  // original, copy and assigned hold one each; the temporary counted(9) is already destroyed.
  EXPECT_EQ(counted::live, 3);
  assigned = original;  // the old target goes, a copy of original's comes
  EXPECT_EQ(counted::live, 3);
  EXPECT_EQ(assigned(s), 7);

  // Self-assignment must not destroy the target before copying it.
  const hook& same = assigned;
  assigned = same;
  EXPECT_EQ(counted::live, 3);
  EXPECT_EQ(assigned(s), 7);
}

TEST_F(function_counts, move_hands_the_target_over_untouched) {
  hook original = counted(3);
  int copies = counted::copies, moves = counted::moves;
  // Equal target addresses prove that the object itself changed hands, not a moved copy.
  auto* target = original.callback;

  hook moved(std::move(original));
  EXPECT_FALSE(original);
  EXPECT_EQ(moved.callback, target);

  hook assigned = skip_two;
  assigned = std::move(moved);
  EXPECT_FALSE(moved);
  EXPECT_EQ(assigned.callback, target);
  EXPECT_EQ(counted::copies, copies);
  EXPECT_EQ(counted::moves, moves);
  EXPECT_EQ(counted::live, 1);

  assigned = counted(4);  // releases the first target
  EXPECT_EQ(counted::live, 1);
  const char* s = "x";
  EXPECT_EQ(assigned(s), 4);
}

TEST_F(function_counts, reset_and_nullptr_release_the_target) {
  hook f = counted(1);
  f.reset();
  EXPECT_FALSE(f);
  EXPECT_EQ(counted::live, 0);

  f = counted(2);
  EXPECT_EQ(counted::live, 1);
  f = nullptr;
  EXPECT_FALSE(f);
  EXPECT_EQ(counted::live, 0);
  f.reset();  // resetting an empty function is harmless
  EXPECT_FALSE(f);
}

}  // namespace
