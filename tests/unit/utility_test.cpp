/*
 * Pins down how vost::optional keeps its flag and its value apart: the value member can be read
 * whatever the flag says, while calling the object throws unless the flag is set.
 */
#include <vost/utility.hpp>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(optional, default_is_empty_with_a_value_initialised_value) {
  vost::optional<unsigned> none;
  EXPECT_FALSE(none.valid);
  EXPECT_EQ(none.value, 0u);
  EXPECT_FALSE(none);
  vost::optional<std::string> text;
  EXPECT_EQ(text.value, "");
}

TEST(optional, stores_flag_and_value_unchanged) {
  vost::optional<unsigned> found(true, 7);
  EXPECT_TRUE(found);
  EXPECT_EQ(found(), 7u);

  vost::optional<unsigned> odd(false, 9);  // kept as given, though not readable through ()
  EXPECT_FALSE(odd);
  EXPECT_EQ(odd.value, 9u);

  // Both members differ beforehand, so an assignment that missed either one would show.
  odd = found;
  EXPECT_TRUE(odd.valid);
  EXPECT_EQ(odd.value, 7u);
}

TEST(optional, reading_an_empty_one_throws) {
  vost::optional<unsigned> none(false, 0);
  EXPECT_THROW(none(), std::logic_error);
}

}  // namespace
