/*
 * Shows the About box with the program and model versions and the PC's memory figures. The
 * constructor lays out captions and empty value labels from one table, and OnInitDialog later
 * fills the values, finding each label by its id. The versions come from a COM system object
 * created just for that, the memory figures from the current services. The two sources are
 * independent, so a missing one leaves its own texts empty.
 */
#include "app/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "com/apartment.h"
#include "com/ccombstr.h"
#include "com/com_error.h"
#include "com/class_factory.h"
#include "quendo/system.h"
#include "ui/display_com_error.h"
#include "ui/services/services.h"

namespace explorer {

namespace {

// One row: a fixed caption and the label for its value. OnInitDialog repeats the textId numbers,
// so a change here must be made there too.
struct AboutLine {
  int labelId;
  const char* label;
  int textId;
  int top;
};

// The two version lines, then the three memory lines, in dialog units.
constexpr AboutLine kLines[] = {
    {1147, "Brisel Version:", 1154, 22},
    {1148, "Quendo DLL version:", 1153, 38},
    {1152, "Available Memory:", 1158, 82},
    {1159, "Total Memory:", 1160, 98},
    {1161, "Memory Load:", 1162, 114},
};

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : TemplateDialog("About Brisel", QSize(310, 199), parent) {
  PlaceGroup("About Quendo", QRect(7, 7, 170, 50));
  PlaceGroup("PC Info:", QRect(7, 66, 170, 68));
  for (const AboutLine& line : kLines) {
    Place(new QLabel(QString::fromUtf8(line.label)), QRect(14, line.top, 72, 10), line.labelId);
    Place(new QLabel, QRect(88, line.top, 84, 10), line.textId);
  }
  PlacePicture(227, QRect(183, 7, 120, 185), 1146);
  auto* ok = Place(new QPushButton(QStringLiteral("OK")), QRect(67, 176, 50, 14), 1);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

// Looks the label up by object name, the id in decimal. An unknown id gives null, which
// OnInitDialog does not check for.
QLabel* CAboutDlg::text(int id) const { return findChild<QLabel*>(QString::number(id)); }

bool CAboutDlg::OnInitDialog() {
  ui::CatchComError([this] { ReadModelVersion(); });
  if (const auto memory = ui::CurrentServices().memoryStatus->Read()) {
    availableMemory_ = QStringLiteral("%1 Bytes").arg(memory->availPhys);
    totalMemory_ = QStringLiteral("%1 Bytes").arg(memory->totalPhys);
    // Only %1 is a place marker; the lone percent sign stays as text, so 42 reads "42 %".
    memoryLoad_ = QStringLiteral("%1 %").arg(memory->memoryLoad);
  }
  text(1154)->setText(briselVersion_);
  text(1153)->setText(quendoVersion_);
  text(1158)->setText(availableMemory_);
  text(1160)->setText(totalMemory_);
  text(1162)->setText(memoryLoad_);
  return true;
}

// A system object of its own, only for the version; a failure leaves both
// version texts empty.
void CAboutDlg::ReadModelVersion() {
  const HRESULT joined = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // Leaves the apartment on every way out, exceptions included, but only if joining succeeded: a
  // failed CoInitializeEx must not be balanced by CoUninitialize.
  struct Leave {
    bool joined;
    ~Leave() {
      if (joined) CoUninitialize();
    }
  } leave{SUCCEEDED(joined)};
  // Declared after the guard so that it is destroyed before it: the interface must be released
  // while COM is still initialised.
  CComPtr<IVyxSystem> system;
  com::ThrowIfFailed(CoCreateInstance(CLSID_VyxSystem, nullptr, CLSCTX_ALL, IVyxSystem::iid,
                                      reinterpret_cast<void**>(&system)));
  CComBSTR version;
  com::ThrowIfFailed(system->get_Version(&version), system);
  quendoVersion_ = QString::fromStdString(version.ToUtf8());
  briselVersion_ = QString::fromUtf8(kBriselVersion);
  com::ThrowIfFailed(system->Close(), system);
}

}  // namespace explorer
