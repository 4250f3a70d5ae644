/*
 * Exercises vost::linear_vector with two element types that count their own lifetimes. The fixture
 * zeroes the static counters of counted before a test and checks afterwards that constructions and
 * destructions balanced, so a leaked or twice destroyed element fails even when the contents look
 * right. The last test uses fragile, whose copy constructor throws on demand, to check that a
 * failed reallocation or copy rolls back.
 */
#include <vost/vector.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Records every construction and destruction; `live` must return to 0 after each test.
struct counted {
  static int live, copies, moves;
  std::string text;  // owns heap memory once it is long, so raw byte moves would show under ASan
  counted() : text() { live++; }
  counted(const char* t) : text(t) { live++; }
  counted(const counted& c) : text(c.text) { live++, copies++; }
  // Being noexcept is what lets growth move elements and still keep its contents on failure;
  // fragile below lacks it. The source counts as live until its own destructor runs.
  counted(counted&& c) noexcept : text(std::move(c.text)) { live++, moves++; }
  // Assignment neither creates nor destroys an object, so live stays put, and copies and moves
  // count constructions alone.
  counted& operator=(const counted& c) = default;
  counted& operator=(counted&& c) noexcept = default;
  ~counted() { live--; }
};
int counted::live = 0, counted::copies = 0, counted::moves = 0;

using vector = vost::linear_vector<counted>;

std::string joined(const vector& v) {
  std::string all;
  for (const counted& c : v) all += c.text + ",";
  return all;
}

class linear_vector_test : public ::testing::Test {
 protected:
  void SetUp() override { counted::live = counted::copies = counted::moves = 0; }
  // Runs after the test body's locals are destroyed, so their elements must be gone by now.
  void TearDown() override { EXPECT_EQ(counted::live, 0); }
};

const char* const long_a = "a long text that lives on the heap, not in the small buffer";

TEST_F(linear_vector_test, grows_by_moving_elements_not_copying_them) {
  vector v;
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(v.begin(), v.end());
  for (int n = 0; n < 100; n++) v.append(counted(long_a));
  EXPECT_EQ(v.size(), 100u);
  EXPECT_GE(v.capacity(), 100u);
  EXPECT_EQ(counted::copies, 0);
  EXPECT_EQ(counted::live, 100);
  for (const counted& c : v) EXPECT_EQ(c.text, long_a);
}

TEST_F(linear_vector_test, appending_its_own_element_is_safe) {
  vector v{long_a};
  for (int n = 0; n < 10; n++) v.append(v[0]);  // the argument is a copy made before growing
  EXPECT_EQ(v.size(), 11u);
  for (const counted& c : v) EXPECT_EQ(c.text, long_a);
}

TEST_F(linear_vector_test, copies_and_moves_own_their_elements) {
  vector a{"x", "y", "z"};
  vector b(a);
  b[0].text = "changed";
  EXPECT_EQ(joined(a), "x,y,z,");
  EXPECT_EQ(joined(b), "changed,y,z,");

  vector c(std::move(b));
  EXPECT_EQ(b.size(), 0u);
  EXPECT_EQ(b.capacity(), 0u);
  EXPECT_EQ(joined(c), "changed,y,z,");

  a = c;
  EXPECT_EQ(joined(a), "changed,y,z,");
  vector& same_a = a;  // an alias, so the compiler sees no self-assignment to warn about
  a = same_a;
  EXPECT_EQ(joined(a), "changed,y,z,");
  c = std::move(a);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(joined(c), "changed,y,z,");
  vector& same_c = c;
  c = std::move(same_c);
  EXPECT_EQ(joined(c), "changed,y,z,");
  // After the moves a and b are empty, so the three elements of c are all that may remain.
  EXPECT_EQ(counted::live, 3);
}

TEST_F(linear_vector_test, insert_clamps_to_the_end) {
  vector v{"b", "d"};
  // Traced: a,b,d after index 0, then a,b,c,d after index 2; index 4 equals the size and appends,
  // and 100 is cut to 5.
  v.insert(0, "a");
  v.insert(2, "c");
  v.insert(4, "e");
  v.insert(100, "f");
  EXPECT_EQ(joined(v), "a,b,c,d,e,f,");
}

TEST_F(linear_vector_test, remove_clamps_its_range) {
  struct row {
    const char* name;
    unsigned index, count;
    const char* left;
  };
  // Index 2 with count 100 removes just c and d; index 4 equals the size, so nothing goes.
  const row rows[] = {{"one", 1, 1, "a,c,d,"},          {"range", 1, 2, "a,d,"},
                      {"past_the_end", 2, 100, "a,b,"}, {"index_past_the_end", 4, 1, "a,b,c,d,"},
                      {"nothing", 0, 0, "a,b,c,d,"},    {"all", 0, 4, ""}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    vector v{"a", "b", "c", "d"};
    v.remove(r.index, r.count);
    EXPECT_EQ(joined(v), r.left);
    EXPECT_EQ(counted::live, static_cast<int>(v.size()));
  }
}

TEST_F(linear_vector_test, resize_reserve_and_reset) {
  vector v{"a", "b", "c"};
  v.resize(5);
  EXPECT_EQ(joined(v), "a,b,c,,,");
  v.resize(1);
  EXPECT_EQ(joined(v), "a,");
  EXPECT_EQ(counted::live, 1);

  v.reserve(50);
  EXPECT_EQ(v.capacity(), 50u);
  v.reserve(10);  // never shrinks
  EXPECT_EQ(v.capacity(), 50u);
  EXPECT_EQ(joined(v), "a,");

  v.reset();
  EXPECT_EQ(v.size(), 0u);
  EXPECT_EQ(v.capacity(), 0u);
  EXPECT_EQ(counted::live, 0);
  v.append("again");
  EXPECT_EQ(joined(v), "again,");
}

TEST_F(linear_vector_test, indexing_past_the_end_throws_and_never_grows) {
  vector v{"a"};
  EXPECT_EQ(v[0].text, "a");
  EXPECT_THROW(v[1], std::out_of_range);
  const vector& constant = v;
  EXPECT_THROW(constant[7], std::out_of_range);
  EXPECT_EQ(v.size(), 1u);
  vector empty;
  EXPECT_THROW(empty[0], std::out_of_range);
}

// Copies may throw and moves are not declared noexcept: growth must copy, and a failed copy
// must leave the vector as it was.
struct fragile {
  static int copies_left, live;
  int value;
  fragile(int v) : value(v) { live++; }
  fragile(const fragile& f) : value(f.value) {
    // The counter is the number of copies that still succeed: at 1, one passes and the next
    // throws. The throw precedes live++ because no destructor runs for an object whose constructor
    // failed.
    if (copies_left-- == 0) throw std::runtime_error("copy failed");
    live++;
  }
  fragile(fragile&& f) : value(f.value) { live++; }
  fragile& operator=(const fragile&) = default;
  fragile& operator=(fragile&&) = default;
  ~fragile() { live--; }
};
int fragile::copies_left = 0, fragile::live = 0;

TEST(linear_vector, failed_growth_leaves_the_elements_in_place) {
  // This test has no fixture, so it resets the counter itself, and the inner block destroys v
  // before the final check.
  fragile::live = 0;
  {
    vost::linear_vector<fragile> v;
    fragile::copies_left = 1000;
    for (int n = 0; n < 4; n++) v.append(fragile(n));
    fragile::copies_left = 1;  // growth copies four elements: the second copy fails
    EXPECT_THROW(v.reserve(8), std::runtime_error);
    EXPECT_EQ(v.size(), 4u);
    EXPECT_EQ(v.capacity(), 4u);
    for (int n = 0; n < 4; n++) EXPECT_EQ(v[n].value, n);

    fragile::copies_left = 2;  // copy construction fails after two elements
    // The two finished copies must be destroyed when the third throws, or live would end at 2.
    EXPECT_THROW(vost::linear_vector<fragile> copy(v), std::runtime_error);
  }
  EXPECT_EQ(fragile::live, 0);
}

}  // namespace
