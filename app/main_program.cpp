// The program: the hypotenuse of the legs 3 and 4, one line out, one line in.
#include "app/frame.h"
#include "app/hypotenuse.h"
#include "report/check_io.h"
#include "textio/write_real.h"
#include "textio/text_stream.h"

namespace {

constinit double leg_a = 0.0;
constexpr double leg_b = 4.0;
constinit double side_c = 0.0;

}  // namespace

namespace app {

[[gnu::hot]] void main_program() {
    using report::check_io;
    initialize_modules();
    leg_a = 3.0;
    side_c = hypotenuse(leg_a, leg_b);
    textio::write_text(textio::output, "c = ", 0);
    check_io();
    textio::write_real(textio::output, side_c, textio::real::no_width, -1,
                       textio::real::kind_double);
    check_io();
    textio::write_line_end(textio::output);
    check_io();
    textio::read_line_end(textio::input);
    check_io();
    shut_down();
}

}  // namespace app
