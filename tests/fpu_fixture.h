// Runs a test under the program's control word (invalid operation, zero
// divide and overflow unmasked), as the run-time always runs, and restores
// the test process's own afterwards.
#pragma once

#include <gtest/gtest.h>

#include "platform/x87.h"

class ProgramControlWord : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = platform::x87::control_word();
        platform::x87::reset_fpu();
    }
    void TearDown() override {
        platform::x87::initialize();
        platform::x87::load_control_word(saved_);
    }

private:
    std::uint16_t saved_ = 0;
};
