#include "demo_desk.h"

// No simulated desk exists yet: every choice leaves the PC without one.
void AttachDemoDesk(kxp::Pc&, DemoDesk) {}
