// Helpers shared by the Quendo sample programs: error boxes, the message
// step of a waiting handler, the try/catch pair around every handler, and
// the dialog template the dialogs are built from.
//
// Every box and every shell call goes through a replaceable service, so a
// test can drive the programs without anything modal.
#pragma once

#include <functional>
#include <map>
#include <exception>
#include <span>
#include <string>

#include <com/com_error.h>
#include <com/message_queue.h>  // WM_KICKIDLE (0x036A): taken, never dispatched
#include <com/model_call.h>

class QRect;
class QWidget;

// Every handler's body: the first failing call ends it with the error box.
// Nothing else escapes into the GUI's loop either.
#define qvnTRY try {
#define qvnCATCH                          \
  }                                       \
  catch (const com::ComError& e) {        \
    dump_quendo_error(e);                 \
  }                                       \
  catch (const std::exception& e) {       \
    dump_program_error(e);                \
  }

// Calls a method of an object-model interface and raises com::ComError
// when it fails, with the error text the call left (never an earlier
// call's: the thread's error object is cleared first).
#define qvnCALL(object, call) MODEL_CALL(object, call)

// Shows a failed call: the pending error object's text (exclamation icon)
// or the error's own text (stop icon), captioned "Quendo error".
void dump_quendo_error(const com::ComError& e);
// Any other failure of a handler: its text, stop icon.
void dump_program_error(const std::exception& e);

// Takes one message of the thread's queue, or serves the GUI's events when
// none is queued; false when the program is quitting.
bool DoEvents();

// Lets the apartment's calls from other threads run on the GUI's loop, and
// the GUI's events run while a handler waits in DoEvents.
void InstallApartmentPump();

// ---- replaceable services ----
enum class QvnBoxIcon { None, Exclamation, Stop };
using QvnMessageBoxFn = std::function<void(const std::string& text, const std::string& caption, QvnBoxIcon icon)>;
using QvnShellOpenFn = std::function<void(const std::string& program, const std::string& file)>;
// Each setter answers the service it replaces; null restores the default.
QvnMessageBoxFn SetQvnMessageBox(QvnMessageBoxFn box);
QvnShellOpenFn SetQvnShellOpen(QvnShellOpenFn open);
void QvnMessageBox(const std::string& text, const std::string& caption, QvnBoxIcon icon);
// An information box (OK, no icon) captioned with the program's name.
void QvnInfoBox(const std::string& text);
void QvnShellOpen(const std::string& program, const std::string& file);

// ---- dialog templates ----
enum class QvnItemKind { PushButton, ListView, DropDownList, NumberEdit, Label, GroupBox };

// One control, placed in dialog units.
struct QvnDialogItem {
  int id;            // IDC_STATIC (-1) for labels and group boxes
  const char* name;  // the control's object name, e.g. "IDC_SELECT"
  QvnItemKind kind;
  const char* caption;
  int x, y, cx, cy;
  bool disabled;
};

struct QvnDialogTemplate {
  int id;
  const char* caption;
  int cx, cy;
  int pointSize;         // the dialog font
  const char* typeface;  // a sans-serif face stands in when it is missing
  std::span<const QvnDialogItem> items;
};

// Dialog units of `dialog`'s font in pixels: a quarter of the font's average
// character width across, an eighth of its height down, each edge rounded.
// The font the template names may be missing; the one that stands in gives
// the units, so every text keeps the room the template gave it.
QRect DialogUnitsToPixels(const QWidget& dialog, int x, int y, int cx, int cy);
// Sizes `dialog`, sets its caption and font and creates the controls in template
// order; answers the controls that have an id.
std::map<int, QWidget*> CreateDialogItems(QWidget* dialog, const QvnDialogTemplate& dialogTemplate);
