// Removal of the driver's installation files from the Windows INF folder.
#pragma once

// Makes the INF folder the current directory and deletes every "*.inf" file
// there whose first 999 characters hold the driver's marker, together with
// its precompiled PNF twin. When the folder cannot be entered, no other
// folder is scanned in its place.
void DeleteMarkedInfFiles();
