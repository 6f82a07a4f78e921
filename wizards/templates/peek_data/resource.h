// Identifiers of the program's resources and controls, and its resource
// tables ($$root$$Res.cpp).
#pragma once

#include "QvnHelpers.h"

#define IDC_STATIC (-1)
#define IDS_ABOUTBOX 101
#define IDD_$$SAFE_ROOT$$_DIALOG 102
#define IDR_MAINFRAME 128
#define IDC_STOP 1001
#define IDC_SETUP 1002
#define IDC_START 1004
#define IDC_LIST 1005
#define IDC_DEVICES 1006
#define IDC_SELECT 1007
#define IDC_RATE 1009
#define IDCANCEL 2

struct QvnVersionInfo {
  int fileVersion[4];
  int productVersion[4];
  const char* fileDescription;
  const char* internalName;
  const char* originalFilename;
  const char* productName;
};

extern const QvnDialogTemplate kMainDialogTemplate;  // IDD_$$SAFE_ROOT$$_DIALOG
extern const QvnVersionInfo kVersionInfo;
extern const char* const kIconResource;  // IDR_MAINFRAME
const char* LoadResourceString(int id);  // null when there is none
