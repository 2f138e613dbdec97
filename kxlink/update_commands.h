// The peripheral update commands: Update Remote (105) and Update Receiver
// (106). Each runs over an open link with the bridge in use; the session
// around it (app/command_dispatch.cpp) connects, writes the header, ends the
// bus use (BridgeEnd) and disconnects.
#pragma once

void UpdateRemoteCommand();
void UpdateReceiverCommand();
