/*
 * Checks that the create library links and that blank_document(1, 612, 792) yields a value.
 */
#include <gtest/gtest.h>
#include "quirewell/create/create.hpp"
TEST(Smoke, Links) { EXPECT_TRUE(qw::create::blank_document(1, 612, 792).has_value()); }
