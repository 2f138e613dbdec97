// Versions shown in the programs' file properties. Kxsfupdt's is the one its
// title shows ("Soft 2.02") and the one its manifest names (2.2.0.0); kxclean
// keeps the 1.0 of its manifest. The release package is named after
// KX_UPDATER_VERSION_TEXT (scripts/release.sh reads it from here).
#ifndef KX_VERSION_H
#define KX_VERSION_H

#define KX_PRODUCT_NAME "ZANTIKO service software"

#define KX_UPDATER_VERSION 2, 2, 0, 0
#define KX_UPDATER_VERSION_TEXT "2.02"

#define KX_CLEAN_VERSION 1, 0, 0, 0
#define KX_CLEAN_VERSION_TEXT "1.00"

#define KX_KXLOG_VERSION 1, 0, 0, 0
#define KX_KXLOG_VERSION_TEXT "1.00"

// Fixed file information: every flag may be set (VS_FFI_FILEFLAGSMASK), none
// is; a Win32 program for Windows NT (VOS_NT_WINDOWS32, VFT_APP).
#define KX_VERSION_FLAGS_MASK 0x3F
#define KX_VERSION_OS 0x40004
#define KX_VERSION_FILE_TYPE 1

#endif
