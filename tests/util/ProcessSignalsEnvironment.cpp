// The process-wide signal set-up the program's entry makes, made once for a
// test program that writes to printers.
#include "rtl/ProcessSignals.h"

#include <gtest/gtest.h>

namespace {

class ProcessSignalsEnvironment : public ::testing::Environment {
public:
    void SetUp() override { SetUpProcessSignals(); }
};

[[maybe_unused]] ::testing::Environment* const registeredEnvironment =
    ::testing::AddGlobalTestEnvironment(new ProcessSignalsEnvironment);

} // namespace
