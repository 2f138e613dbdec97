/* The File menu's command numbers, named once: the resource script's
   MENUITEMs, the window procedure's dispatch and the failure records' names
   use them. Plain #define lines, as the resource compiler (and the host
   build's reader of the script) take them. */
#ifndef KX_COMMAND_IDS_H
#define KX_COMMAND_IDS_H

#define IDM_UPDATE_CONSOLE 101
#define IDM_VINCULUM_STICK 102
#define IDM_VINCULUM_CABLE 103
#define IDM_SET_MAC_ADDRESS 104
#define IDM_UPDATE_REMOTE 105
#define IDM_UPDATE_RECEIVER 106
#define IDM_TEST_REMOTE 107
#define IDM_TEST_RECEIVER 108
#define IDM_UPDATE_VEXPOD 109
#define IDM_TEST_VEXPOD 110
#define IDM_EXIT 111

#endif
