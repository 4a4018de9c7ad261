// Every suite runs headless: no window, no audio device, whatever the
// environment of the machine that runs the tests.
#include <cstdlib>
#include "tests/portable.h"

namespace {

const bool headless_environment = [] {
    setenv("VUSK_HEADLESS", "1", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    return true;
}();

}  // namespace
