// SPDX-License-Identifier: MIT
#include "codec/codec.h"
#include <gtest/gtest.h>
TEST(Wmf, Placeholder) {}
