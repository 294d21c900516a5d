#include "Currency.h"
#include "Exceptions.h"

#include <gtest/gtest.h>

using zk::Currency;
TEST(Currency, Placeholder) { EXPECT_EQ(Currency::fromInt(1).raw(), 10000); }
