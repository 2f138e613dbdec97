// Test Vexpod: one terminal line per change of the Vexpod's status.
#include "tests/kxlink/vexpod_fixture.h"
