// The floating-point environment of every run.
#include "platform/x87.h"

namespace platform::x87 {

[[gnu::hot]] void reset_fpu() {
    initialize();
    load_control_word(default_control_word);
}

}  // namespace platform::x87
