// Resource numbers shared by tvun.rc and the code.
#ifndef TVUN_RES_RESOURCE_H
#define TVUN_RES_RESOURCE_H

// The executable's own icon
#define IDI_PROGRAM 101

// The mark by which tvpack tells this uninstaller from any other
// executable: RCDATA whose bytes are the text, without a NUL.
#define IDR_UNINSTALLER_MARK 120
#define UNINSTALLER_MARK_TEXT "TVUN block format 1"

// Progress window
#define IDD_PROGRESS 102
#define IDC_PROGRESS_DETAILS 1000
#define IDC_PROGRESS_STATUS 1001
#define IDC_PROGRESS_MARK_REGISTRY 1010
#define IDC_PROGRESS_MARK_DIRECTORIES 1011
#define IDC_PROGRESS_MARK_FILES 1012
#define IDC_PROGRESS_MARK_BACKUPS 1013
#define IDC_PROGRESS_MARK_SHARED 1014
#define IDC_PROGRESS_TITLE 1016
#define IDC_PROGRESS_CLOSE 1017
#define IDC_PROGRESS_ICON 1018

// Details window
#define IDD_DETAILS 103
#define IDC_DETAILS_CLOSE 1
#define IDC_DETAILS_TEXT 1009

// Shared-file question
#define IDD_SHARED 105
#define IDC_SHARED_TEXT 1003
#define IDC_SHARED_YES 1005
#define IDC_SHARED_NO 1006
#define IDC_SHARED_YES_TO_ALL 1007
#define IDC_SHARED_NO_TO_ALL 1008

// Files-in-use question; Cancel is the dialog manager's IDCANCEL, so that
// Escape and the close box cancel too.
#define IDD_IN_USE 106
#define IDC_IN_USE_CANCEL 2
#define IDC_IN_USE_TEXT 1020
#define IDC_IN_USE_LIST 1021
#define IDC_IN_USE_CLOSE 1022
#define IDC_IN_USE_RETRY 1023
#define IDC_IN_USE_CONTINUE 1024

#endif
