// The program's requests as kxlog checks them: their codes and the waits for
// their answers come from the program's own headers, so that kxlog judges
// an answer against the wait the program really had. Only constants are
// taken from these headers; kxlog links none of the program's procedures.
#pragma once

#include "bootprog/boot_program.h"
#include "console/boot_update.h"
#include "console/console_app_update.h"
#include "console/vinculum_update.h"
#include "kxlink/bridge.h"
#include "kxlink/update_sequence.h"
#include "mac/mac_frames.h"
#include "usblink/frame_builder.h"
