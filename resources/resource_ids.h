// Identifiers shared by the resource script and the program.
#ifndef KX_RESOURCE_IDS_H
#define KX_RESOURCE_IDS_H
#define RT_MANIFEST 24

// The window and control styles and the identifiers that the dialog
// templates use; the script includes no system header.
#ifndef WS_POPUP
#define WS_POPUP 0x80000000
#endif
#ifndef WS_CAPTION
#define WS_CAPTION 0x00C00000
#endif
#ifndef WS_BORDER
#define WS_BORDER 0x00800000
#endif
#ifndef WS_SYSMENU
#define WS_SYSMENU 0x00080000
#endif
#ifndef DS_MODALFRAME
#define DS_MODALFRAME 0x0080
#endif
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif
#ifndef IDC_STATIC
#define IDC_STATIC (-1)
#endif

#endif
