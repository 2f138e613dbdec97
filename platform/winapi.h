// Stand-in for the subset of the Windows API that Kxsfupdt and kxclean call,
// for hosts other than Windows. Written from what the programs expect of each
// call; names, values and argument orders are those of the documented API so
// that the same source builds against the real headers on Windows.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// ---------------------------------------------------------------- types
#define WINAPI
#define CALLBACK
#define APIENTRY
#define CONST const

// An int rather than bool, because some calls return more than two values through it: GetMessageA
// can return -1. Test for nonzero instead of comparing with TRUE.
typedef int BOOL;
typedef unsigned char BYTE;
typedef BYTE* LPBYTE;
typedef BYTE* PBYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// Exactly 32 bits through int32_t. The built-in long has 64 bits on many non-Windows hosts, which
// would change structure layouts and the point where arithmetic wraps.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef unsigned int UINT;
typedef int INT;
typedef char CHAR;
typedef CHAR* LPSTR;
typedef const CHAR* LPCSTR;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef void* PVOID;
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef DWORD* LPDWORD;
typedef DWORD* PDWORD;
typedef BOOL* LPBOOL;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// The _PTR types are as wide as a pointer, so a pointer or handle passed through WPARAM, LPARAM or
// LRESULT comes back whole. Going through DWORD or LONG would cut it on a 64-bit host.
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef WORD ATOM;
typedef DWORD COLORREF;
typedef WORD LANGID;
typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef LONG HRESULT;

// Gives each handle kind a pointer to its own dummy structure, so passing an HMENU where an HWND
// is expected does not compile. Plain HANDLE is void* and accepts them all without a check.
#define KXP_DECLARE_HANDLE(name) \
  struct name##__ {              \
    int unused;                  \
  };                             \
  typedef struct name##__* name
KXP_DECLARE_HANDLE(HWND);
KXP_DECLARE_HANDLE(HINSTANCE);
KXP_DECLARE_HANDLE(HMENU);
KXP_DECLARE_HANDLE(HICON);
KXP_DECLARE_HANDLE(HBRUSH);
KXP_DECLARE_HANDLE(HDC);
KXP_DECLARE_HANDLE(HKEY);
KXP_DECLARE_HANDLE(HFONT);
KXP_DECLARE_HANDLE(HBITMAP);
typedef HICON HCURSOR;
typedef HINSTANCE HMODULE;
KXP_DECLARE_HANDLE(HMONITOR);
// As void* it takes brushes, fonts and bitmaps without a cast, but C++ needs a cast in the other
// direction, for instance when GetStockObject's result becomes an HBRUSH.
typedef void* HGDIOBJ;
typedef void* HGLOBAL;
typedef INT_PTR(WINAPI* FARPROC)(void);
typedef void* HDEVINFO;
typedef HKEY* PHKEY;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif
#define MAX_PATH 260
// All bits set, so it is not null and a plain null test misses it. On Windows CreateFileA and
// FindFirstFileA report failure with this value, while CreateThread, CreateEventA and CreateMutexA
// return null.
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define INFINITE 0xFFFFFFFFu

// The halves come out unsigned: a packed coordinate of -5 reads as 65531 until it is cast to
// SHORT. For 0x00030012 LOWORD gives 0x0012 and HIWORD gives 3.
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
// The first argument is the low half. Both are masked to 16 bits before they are joined, so a
// negative low half cannot spill into the high one: MAKELONG(-1, 2) is 0x0002FFFF.
#define MAKELONG(a, b) \
  ((LONG)(((WORD)(((DWORD_PTR)(a)) & 0xffff)) | ((DWORD)((WORD)(((DWORD_PTR)(b)) & 0xffff))) << 16))
// MAKELONG yields a signed LONG; the step through DWORD stops its sign from filling the upper half
// of a 64-bit WPARAM. With l = 0 and h = 0x8000 the result is 0x80000000, not 0xFFFFFFFF80000000.
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
// Red sits in the lowest byte: RGB(0x11, 0x22, 0x33) is 0x00332211. The casts to BYTE drop higher
// bits, so a component of 256 becomes 0 instead of carrying into the next colour.
#define RGB(r, g, b) \
  ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)(((WORD)(c)) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
// Carries a 16-bit resource number in a pointer argument. The result must not be dereferenced;
// IS_INTRESOURCE recognises it by the zero bits above bit 15, and so also accepts a null pointer.
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
// A language identifier keeps the primary language in its low 10 bits and the sublanguage above
// them. 0x0C0A gives the primary 0x0A, LANG_SPANISH, and the sublanguage 3, so compare the primary
// part to match a language in all its regional forms.
#define PRIMARYLANGID(lgid) ((WORD)(lgid)&0x3ff)
#define SUBLANGID(lgid) ((WORD)(lgid) >> 10)
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define LANG_SPANISH 0x0a
#define LANG_ENGLISH 0x09

// The two views share the same eight bytes. LowPart comes first, so the halves match QuadPart on a
// little-endian host only; code that uses QuadPart alone does not depend on this.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

// Two 32-bit halves with 4-byte alignment. Join them by shifting the high half up by 32 bits
// rather than casting the address to a 64-bit pointer, which may be misaligned.
typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME;

typedef struct tagPOINT {
  LONG x;
  LONG y;
} POINT;

typedef struct tagBITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: top-down rows
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
} BITMAPINFOHEADER;
// Blue comes first in memory, the reverse of COLORREF. A value made with RGB therefore needs its
// red and blue swapped before it is stored as a pixel of a 32-bit bitmap.
typedef struct tagRGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
} RGBQUAD;
typedef struct tagBITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
} BITMAPINFO;
#define BI_RGB 0
#define DIB_RGB_COLORS 0
#define SRCCOPY 0x00CC0020u

// The right and bottom edges lie just outside the rectangle, so the width is right - left: from
// left 10 to right 30 it covers the columns 10 to 29.
typedef struct tagRECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
} RECT, *LPRECT;

typedef struct tagMONITORINFO {
  // The caller sets this to sizeof(MONITORINFO) before calling GetMonitorInfoA; Windows refuses
  // the call otherwise.
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

typedef struct tagMSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG, *LPMSG;

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
// Unlike a window procedure, a dialog procedure answers whether it handled the message, and leaves
// default handling to the dialog instead of calling DefWindowProcA.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID);

typedef struct tagWNDCLASSA {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
} WNDCLASSA;

typedef struct tagPAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// Declared but not defined, so a program built on this header can pass a null pointer for it but
// cannot create one. File and pipe calls are therefore written as synchronous ones.
typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *LPSYSTEMTIME;

typedef void* PSECURITY_DESCRIPTOR;
typedef ULONG* PULONG;
typedef void* HLOCAL;
#define SDDL_REVISION_1 1

typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  // The size is split over two fields, high half first; a file of 4 GiB or more needs both. With
  // high 1 and low 0 it is 4294967296 bytes.
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;

typedef struct _GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
} GUID;
typedef const GUID* LPCGUID;

// The detail structure's fixed part: cbSize then the first character of the
// path. On 64-bit Windows its size is 8 (alignment), on 32-bit Windows 5.
typedef struct _SP_DEVICE_INTERFACE_DATA {
  // The caller sets this to the structure's own size before SetupDiEnumDeviceInterfaces fills in
  // the rest.
  DWORD cbSize;
  GUID InterfaceClassGuid;
  DWORD Flags;
  ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

// The path runs on past the one-element array, so the caller allocates the size that was asked for
// but sets cbSize to sizeof this structure. DevicePath starts at offset 4: a path of 40 characters
// and its terminator needs 45 bytes, while cbSize stays 8.
typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_A {
  DWORD cbSize;
  CHAR DevicePath[1];
} SP_DEVICE_INTERFACE_DETAIL_DATA_A, *PSP_DEVICE_INTERFACE_DETAIL_DATA_A;

typedef struct _SP_DEVINFO_DATA {
  DWORD cbSize;
  GUID ClassGuid;
  DWORD DevInst;
  ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

// ---------------------------------------------------------------- constants
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ENABLE 0x000A
#define WM_SETTEXT 0x000C
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
// Belongs to no window: GetMessageA returns 0 when it takes this message, which ends the message
// loop. A PeekMessageA loop has to look for it itself.
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SHOWWINDOW 0x0018
// Arrives before WM_CREATE, and WM_NCDESTROY arrives after WM_DESTROY as a window's last message.
// State attached to a window therefore has to live until WM_NCDESTROY.
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_LBUTTONDOWN 0x0201
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_DPICHANGED 0x02E0
#define WM_USER 0x0400
#define WM_APP 0x8000

#define HTCAPTION 2
#define HTSYSMENU 3
#define HTMENU 5
#define HTCLOSE 20
// Windows uses the low four bits of WM_SYSCOMMAND's wParam itself, so mask it with 0xFFF0 before
// comparing it with an SC_ value.
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100

#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

#define RDW_INVALIDATE 0x0001
#define RDW_INTERNALPAINT 0x0002
#define RDW_ERASE 0x0004
#define RDW_VALIDATE 0x0008
#define RDW_ALLCHILDREN 0x0080
#define RDW_UPDATENOW 0x0100
#define RDW_ERASENOW 0x0200

#define WS_OVERLAPPED 0x00000000L
#define WS_CAPTION 0x00C00000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_VISIBLE 0x10000000L
#define WS_CHILD 0x40000000L
#define WS_POPUP 0x80000000L
#define CW_USEDEFAULT ((int)0x80000000)

#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOW 5

#define SPI_GETWORKAREA 0x0030
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CYMENU 15
#define SM_CXFRAME 32
#define SM_CYFRAME 33

#define WHITE_BRUSH 0
#define BLACK_BRUSH 4
#define IDC_ARROW MAKEINTRESOURCEA(32512)

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
// The button sets are numbers, not separate bits: MB_YESNOCANCEL (3) includes the bit of
// MB_OKCANCEL (1). Mask with this and compare the result. The icons overlap too, as 0x30 includes
// 0x10.
#define MB_TYPEMASK 0x0000000FL
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_DEFMASK 0x00000F00L
#define MB_ICONERROR 0x00000010L
#define MB_ICONWARNING 0x00000030L
#define MB_ICONINFORMATION 0x00000040L
#define MB_TASKMODAL 0x00002000L
#define IDOK 1
#define IDCANCEL 2
#define IDYES 6
#define IDNO 7

// Zero, like MF_STRING and MF_ENABLED, so it cannot be tested with &. It holds whenever
// MF_BYPOSITION is absent.
#define MF_BYCOMMAND 0x0000
#define MF_BYPOSITION 0x0400
#define MF_SEPARATOR 0x0800
#define MF_POPUP 0x0010
#define MF_STRING 0x0000

// The SWP_ flags are negative: each one tells SetWindowPos to ignore some of its arguments or to
// leave something as it is. With none set, position, size and stacking order all change.
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOACTIVATE 0x0010

#define MONITOR_DEFAULTTONULL 0
#define MONITOR_DEFAULTTOPRIMARY 1
#define MONITOR_DEFAULTTONEAREST 2

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4

#define CF_TEXT 1
#define CF_UNICODETEXT 13
#define GMEM_FIXED 0x0000
// The handle of a moveable block is not its address; GlobalLock gives the address. The clipboard
// requires memory of this kind.
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_F4 0x73
#define VK_F10 0x79

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
// The dispositions are numbers of which exactly one is passed, not flags: CREATE_NEW |
// CREATE_ALWAYS would be 3, which means OPEN_EXISTING. CREATE_NEW fails when the file exists,
// while CREATE_ALWAYS empties it.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020
#define FILE_ATTRIBUTE_NORMAL 0x00000080
// Has every bit set, so test for it before looking at single attributes: 0xFFFFFFFF &
// FILE_ATTRIBUTE_DIRECTORY is nonzero, and a missing name would pass for a directory.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_GEN_FAILURE 31L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_LOCK_VIOLATION 33L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_NOT_SAME_DEVICE 17L
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_WRITE_THROUGH 0x00000008
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
// The error with which a blocked read or write ends after CancelSynchronousIo. It reports a
// requested stop, unlike the errors of a device that has gone.
#define ERROR_OPERATION_ABORTED 995L
#define ERROR_NO_MORE_FILES 18L
#define ERROR_WRITE_PROTECT 19L
#define ERROR_NOT_READY 21L
#define ERROR_DISK_FULL 112L
#define ERROR_HANDLE_DISK_FULL 39L
#define ERROR_INVALID_DRIVE 15L
// CancelSynchronousIo fails with this when the thread has no blocking call in progress at that
// moment.
#define ERROR_NOT_FOUND 1168L

// The access right that CancelSynchronousIo needs on a handle from OpenThread, although nothing is
// terminated.
#define THREAD_TERMINATE 0x0001

#define WAIT_OBJECT_0 0x00000000L
#define WAIT_TIMEOUT 0x00000102L
#define WAIT_FAILED 0xFFFFFFFFu

#define DIGCF_DEFAULT 0x00000001
#define DIGCF_PRESENT 0x00000002
#define DIGCF_ALLCLASSES 0x00000004
#define DIGCF_PROFILE 0x00000008
// Needed when the GUID given to SetupDiGetClassDevsA names an interface class rather than a set-up
// class. Add DIGCF_PRESENT to leave out devices that are not plugged in now.
#define DIGCF_DEVICEINTERFACE 0x00000010

// The cast through LONG extends the sign, giving 0xFFFFFFFF80000000 on a 64-bit host as the
// Windows headers do. These root keys are constants, not opened handles.
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
// Combines the read right 0x20000 with query (0x1), enumerate (0x8) and notify (0x10), giving
// 0x20019. KEY_WRITE is likewise 0x20000 + 0x2 + 0x4.
#define KEY_READ 0x20019
#define KEY_WRITE 0x20006
#define KEY_ALL_ACCESS 0xF003F
#define REG_NONE 0
#define REG_SZ 1
#define REG_DWORD 4
#define REG_OPTION_NON_VOLATILE 0

// ---------------------------------------------------------------- functions
// Kernel: errors, handles, time, threads, process
DWORD GetLastError(void);
void SetLastError(DWORD code);
BOOL CloseHandle(HANDLE h);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
void Sleep(DWORD milliseconds);
// Wraps to 0 after about 49.7 days. Subtract two readings as DWORDs instead of comparing them:
// from 0xFFFFFFF0 to 0x00000010 the difference is 0x20, or 32 ms.
DWORD GetTickCount(void);
HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
                    LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD flags, LPDWORD thread_id);
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
// While the thread still runs, Windows reports the code 259, so a thread should not return that
// number itself. Wait on the handle first to be sure that it has ended.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD code);
// Ends a blocking call already in progress and leaves no request behind for a later one. A cancel
// that comes just before the thread enters ReadFile is lost, so a stopping thread repeats it until
// the other has ended.
BOOL CancelSynchronousIo(HANDLE thread);
HANDLE OpenThread(DWORD access, BOOL inherit, DWORD thread_id);
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                    LPCSTR name);
BOOL SetEvent(HANDLE event);
// Returns a constant that means the calling thread wherever it is used. To let another thread
// cancel this one, pass on GetCurrentThreadId and open a real handle with OpenThread.
HANDLE GetCurrentThread(void);
DWORD GetCurrentThreadId(void);
[[noreturn]] void ExitProcess(UINT code);
void GetLocalTime(LPSYSTEMTIME time);
// Named mutexes: a second CreateMutexA of a name that has a handle open
// anywhere on the PC returns a handle with ERROR_ALREADY_EXISTS.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES security, BOOL initial_owner, LPCSTR name);
HLOCAL LocalFree(HLOCAL memory);
// Security descriptors from SDDL text (advapi32); freed with LocalFree.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR text, DWORD revision,
                                                          PSECURITY_DESCRIPTOR* descriptor,
                                                          PULONG size);
HMODULE GetModuleHandleA(LPCSTR name);
// Of user32 only the per-monitor DPI calls that Windows 10 1607 added
// (GetDpiForWindow, GetSystemMetricsForDpi), and only on a PC that has them.
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
// Global memory for the clipboard: moveable blocks, locked to be written.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID GlobalLock(HGLOBAL memory);
BOOL GlobalUnlock(HGLOBAL memory);
HGLOBAL GlobalFree(HGLOBAL memory);
LANGID GetUserDefaultLangID(void);

// Kernel: files and directories (drive letters map to host folders)
HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                   DWORD disposition, DWORD flags, HANDLE template_file);
// At the end of a disk file the call succeeds with a count of 0, so a read loop must check the
// count as well as the result.
BOOL ReadFile(HANDLE h, LPVOID buffer, DWORD count, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WriteFile(HANDLE h, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped);
// 0xFFFFFFFF marks failure but can also be the low half of a valid position. When distance_high is
// used, GetLastError has to tell the two apart.
DWORD SetFilePointer(HANDLE h, LONG distance, LONG* distance_high, DWORD method);
DWORD GetFileSize(HANDLE h, LPDWORD size_high);
BOOL FlushFileBuffers(HANDLE h);
BOOL DeleteFileA(LPCSTR name);
BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags);
UINT GetWindowsDirectoryA(LPSTR buffer, UINT size);
BOOL CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryA(LPCSTR name);
BOOL SetCurrentDirectoryA(LPCSTR name);
// Takes the size before the buffer, the opposite of GetWindowsDirectoryA.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
DWORD GetFileAttributesA(LPCSTR name);
// The search handle is closed with FindClose, not CloseHandle. A pattern such as * also finds the
// entries . and .. in a subfolder, which a recursive walk has to skip.
HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data);
BOOL FindNextFileA(HANDLE find, LPWIN32_FIND_DATAA data);
BOOL FindClose(HANDLE find);
// One bit for each drive letter, with A in bit 0: a PC with just C: and D: gives 0x0C.
DWORD GetLogicalDrives(void);
UINT GetDriveTypeA(LPCSTR root);
// A file name without a folder is looked for in the Windows directory, not the current one. Text
// that does not fit is cut to size - 1 characters and terminated.
DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR default_text, LPSTR out,
                               DWORD size, LPCSTR file);
BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR text, LPCSTR file);

// Shell folders: only the common application data folder, C:\ProgramData.
#define S_OK ((HRESULT)0)
#define E_FAIL ((HRESULT)0x80004005L)
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_FLAG_CREATE 0x8000
HRESULT SHGetFolderPathA(HWND owner, int folder, HANDLE token, DWORD flags, LPSTR path);

// The C runtime's file functions take Windows paths on this host too: the
// stand-in maps the path and gives text mode ("t") its Windows meaning (a CR LF
// pair reads as one character).
FILE* kxp_fopen(const char* name, const char* mode);
// This macro must follow the include of cstdio, or it would rename the library's own declaration.
// It also rewrites std::fopen, which then does not compile, so sources call plain fopen.
#define fopen kxp_fopen
// A stream keeps its file open, for the sharing rules, until fclose.
int kxp_fclose(FILE* file);
#define fclose kxp_fclose

// Registry
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM sam, PHKEY result);
// The registry calls return their error code directly instead of leaving it for GetLastError;
// ERROR_SUCCESS is 0, so a nonzero result means failure.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR class_name, DWORD options,
                        REGSAM sam, LPSECURITY_ATTRIBUTES security, PHKEY result,
                        LPDWORD disposition);
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key);
// name_size goes in as the buffer's capacity and comes out as the name's length, so reset it
// before each call. Deleting keys during a rising index skips some, because the later ones move
// down.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD reserved,
                      LPSTR class_name, LPDWORD class_size, PFILETIME last_write);
LSTATUS RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data,
                       DWORD size);
// size counts bytes and is both input and output; a buffer that is too small gives
// ERROR_MORE_DATA. Stored text may lack its terminating zero, so the reader should leave room and
// add one.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data,
                         LPDWORD size);
LSTATUS RegCloseKey(HKEY key);

// Device set-up
HDEVINFO SetupDiGetClassDevsA(const GUID* class_guid, LPCSTR enumerator, HWND parent, DWORD flags);
// Called with index 0, 1, 2 and so on until it fails with ERROR_NO_MORE_ITEMS, which is the normal
// end of the list.
BOOL SetupDiEnumDeviceInterfaces(HDEVINFO set, PSP_DEVINFO_DATA info, const GUID* guid, DWORD index,
                                 PSP_DEVICE_INTERFACE_DATA data);
// Usually called twice: first without a buffer, which fails with ERROR_INSUFFICIENT_BUFFER and
// reports the size in required, then with a block of that size.
BOOL SetupDiGetDeviceInterfaceDetailA(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                                      PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size,
                                      PDWORD required, PSP_DEVINFO_DATA info);
BOOL SetupDiGetDeviceInstanceIdA(HDEVINFO set, PSP_DEVINFO_DATA info, LPSTR id, DWORD size,
                                 PDWORD required);
BOOL SetupDiDestroyDeviceInfoList(HDEVINFO set);

// User interface
ATOM RegisterClassA(const WNDCLASSA* wc);
// The window procedure already runs for WM_NCCREATE and WM_CREATE before this returns, so it must
// use the handle it is given rather than a variable that is to receive the result.
HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     LPVOID param);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL DestroyWindow(HWND hwnd);
BOOL ShowWindow(HWND hwnd, int cmd);
BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
int GetWindowTextA(HWND hwnd, LPSTR text, int size);
BOOL GetClientRect(HWND hwnd, LPRECT rect);
BOOL GetWindowRect(HWND hwnd, LPRECT rect);
HWND FindWindowA(LPCSTR class_name, LPCSTR title);
BOOL IsWindow(HWND hwnd);
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
BOOL PeekMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max, UINT remove);
// Waits for messages only (count 0; any other count fails): returns
// WAIT_OBJECT_0 when the calling thread has a message to take, WAIT_TIMEOUT
// when the time ran out (rounded up to the Sleep tick, as on Windows).
#define QS_ALLINPUT 0x04FFu
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                                DWORD milliseconds, DWORD wake_mask);
// Returns 0 for WM_QUIT and -1 on an error, so a loop should run while the result is greater than
// 0.
BOOL GetMessageA(LPMSG msg, HWND hwnd, UINT filter_min, UINT filter_max);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageA(const MSG* msg);
void PostQuitMessage(int code);
BOOL RedrawWindow(HWND hwnd, const RECT* update, void* region, UINT flags);
BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT ps);
// Pairs with BeginPaint, which clears the update region. A WM_PAINT handler that skips the pair
// keeps getting the message.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC dc);
COLORREF GetPixel(HDC dc, int x, int y);
BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
HGDIOBJ GetStockObject(int object);
// Memory bitmaps: 32-bit device-independent bitmaps (BI_RGB) selected into a
// memory device context, and BitBlt (SRCCOPY) from there into a window.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HDC CreateCompatibleDC(HDC dc);
// Returns the object that was selected before. Select that one again before deleting the new
// object or the device context.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int x1, int y1, DWORD rop);
BOOL DeleteDC(HDC dc);
BOOL DeleteObject(HGDIOBJ object);
// Completes drawing that is still queued. Call it before touching a DIB section's bits directly,
// or GDI may draw over them later.
BOOL GdiFlush();
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
HMENU GetMenu(HWND hwnd);
HMENU GetSubMenu(HMENU menu, int pos);
int GetMenuItemCount(HMENU menu);
UINT GetMenuItemID(HMENU menu, int pos);
int GetMenuStringA(HMENU menu, UINT item, LPSTR text, int size, UINT flags);
BOOL DestroyMenu(HMENU menu);
int GetSystemMetrics(int index);
BOOL SetWindowPos(HWND hwnd, HWND after, int x, int y, int width, int height, UINT flags);
HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
BOOL GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
// Nearest-neighbour stretching from a memory bitmap (COLORONCOLOR only).
int SetStretchBltMode(HDC dc, int mode);
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int x1, int y1,
                int source_width, int source_height, DWORD rop);
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
// The top bit means the key is down, so the SHORT is negative; the lowest bit is the toggle state
// of a key such as Caps Lock. The state is that of the messages taken so far, while
// GetAsyncKeyState looks at the key now.
SHORT GetKeyState(int key);
// The clipboard holds Unicode text only.
BOOL OpenClipboard(HWND owner);
BOOL EmptyClipboard(void);
// After success the system owns the memory, and the program must not free it. After failure the
// program still has to.
HANDLE SetClipboardData(UINT format, HANDLE data);
BOOL CloseClipboard(void);
// Shell: the stand-in records what it was asked to open.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                        INT show);
BOOL SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT win_ini);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Runs its own message loop and returns once the dialog procedure has called EndDialog, with the
// result given there. Timers and posted messages of other windows on the thread are still
// dispatched meanwhile.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR template_name, HWND owner, DLGPROC proc,
                        LPARAM param);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int id);
BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemTextA(HWND dialog, int id, LPSTR text, int size);
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
SHORT GetAsyncKeyState(int key);

// ---------------------------------------------------------------- desktop
// The foreground window and a window's owner (a dialog's owner window).
#define GW_OWNER 4
HWND GetForegroundWindow(void);
HWND GetWindow(HWND hwnd, UINT command);

// The window's system menu; only its items' enabled state is kept.
#define MF_ENABLED 0x0000
#define MF_GRAYED 0x0001
#define MF_DISABLED 0x0002
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);

// Ending the session (shut-down, log-off) and the PC's idle sleep.
#define WM_QUERYENDSESSION 0x0011
#define WM_ENDSESSION 0x0016
#define ENDSESSION_CRITICAL 0x40000000
#define ENDSESSION_LOGOFF 0x80000000
// Sleep and resume.
#define WM_POWERBROADCAST 0x0218
#define PBT_APMSUSPEND 0x0004
#define PBT_APMRESUMESUSPEND 0x0007
#define PBT_APMRESUMEAUTOMATIC 0x0012
// wchar_t has 16 bits on Windows but 32 on most other hosts, so code that handles UTF-16 data such
// as CF_UNICODETEXT must not take its size for granted.
typedef wchar_t WCHAR;
typedef const WCHAR* LPCWSTR;
BOOL ShutdownBlockReasonCreate(HWND hwnd, LPCWSTR reason);
BOOL ShutdownBlockReasonDestroy(HWND hwnd);
typedef DWORD EXECUTION_STATE;
#define ES_SYSTEM_REQUIRED ((DWORD)0x00000001)
#define ES_DISPLAY_REQUIRED ((DWORD)0x00000002)
// Keeps the other flags in force until the thread's next call with this flag. Without it a call
// merely restarts the idle timers once; passing it alone ends the request.
#define ES_CONTINUOUS ((DWORD)0x80000000)
EXECUTION_STATE SetThreadExecutionState(EXECUTION_STATE flags);

// COM, as far as the taskbar button's progress needs it.
typedef GUID IID;
typedef GUID CLSID;
typedef const IID& REFIID;
typedef const CLSID& REFCLSID;
typedef struct IUnknown* LPUNKNOWN;
#define CLSCTX_INPROC_SERVER 0x1
#define COINIT_APARTMENTTHREADED 0x2
// A success code despite its name: SUCCEEDED(S_FALSE) is true, while a comparison with S_OK is
// not. CoInitializeEx returns it when COM was already set up on the thread, and that call too
// needs its CoUninitialize.
#define S_FALSE ((HRESULT)1)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
// Has no virtual destructor: objects are given up through Release, never with delete.
struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};
typedef enum TBPFLAG {
  TBPF_NOPROGRESS = 0,
  TBPF_INDETERMINATE = 0x1,
  TBPF_NORMAL = 0x2,
  TBPF_ERROR = 0x4,
  TBPF_PAUSED = 0x8
} TBPFLAG;
// Only the calls the program makes; the real interface has more.
struct ITaskbarList3 : IUnknown {
  // Has to succeed before the other calls of this interface are used.
  virtual HRESULT HrInit() = 0;
  virtual HRESULT SetProgressValue(HWND hwnd, ULONGLONG completed, ULONGLONG total) = 0;
  virtual HRESULT SetProgressState(HWND hwnd, TBPFLAG flags) = 0;
};
extern const CLSID CLSID_TaskbarList;
extern const IID IID_ITaskbarList3;
HRESULT CoInitializeEx(LPVOID reserved, DWORD flags);
void CoUninitialize(void);
HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid, LPVOID* out);
// The console of a console program (platform/console.cpp).
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)
HANDLE GetStdHandle(DWORD which);
// Returns how many processes share the console. A result of 1 means that this program is alone, so
// the window closes when it ends; 0 means failure.
DWORD GetConsoleProcessList(LPDWORD list, DWORD count);
// Fails when the handle is a file or a pipe, which shows whether input or output has been
// redirected.
BOOL GetConsoleMode(HANDLE handle, LPDWORD mode);
BOOL ReadConsoleA(HANDLE input, LPVOID buffer, DWORD count, LPDWORD read, LPVOID control);

// The program's entry, defined by the program.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR command_line, int show);
