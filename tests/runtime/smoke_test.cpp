#include <gtest/gtest.h>
#include "tests/support/test_rig.hpp"
TEST(Smoke, RigBuilds) { kestrova::testing::Rig rig; SUCCEED(); }
