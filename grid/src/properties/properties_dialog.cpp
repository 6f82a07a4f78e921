/*
 * Shows one model object's properties in three tabbed grids and writes the edits back. LoadObject
 * takes the object and decides through ready_ whether activation and the buttons may act on it.
 * Activating the window loads the object's page through PageRun; the buttons apply that page or
 * step to a sibling by changing current_ and loading again. Pages reach the dialog's widgets
 * through DialogSurface, and Guarded turns failures into the error signal. Saved geometry is in
 * twips, converted with the widget's dpi, and the first close saves place and tab.
 */
#include "grid/properties/properties_dialog.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDate>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTableView>
#include <QTime>
#include <QTimer>
#include <QWindow>

#include <dlfcn.h>

#include <cmath>

#include "com/ccombstr.h"
#include "com/error_info.h"
#include "grid/spreadsheet.h"
#include "help_texts.h"
#include "model_access.h"
#include "page_run.h"
#include "pages.h"
#include "quendo/channels.h"
#include "quendo/devices.h"
#include "settings_section.h"
#include "siblings.h"
#include "ui/services/file_dialog.h"
#include "ui/services/message_box.h"
#include "ui/services/services.h"
#include "window_state.h"

namespace lumetra {

namespace properties {

// The failure's description: from its error object, or from the one the
// failing call left on the thread, else the system's text for its code.
std::string ErrorText(const com::ComError& error) {
  if (error.HasErrorInfo()) return error.Message();
  CComPtr<IErrorInfo> pending;
  // GetErrorInfo hands over the thread's error object and clears it, so a pending description can
  // be read only once. It returns S_FALSE, a success code, when there is none, hence the
  // comparison with S_OK.
  if (GetErrorInfo(0, &pending) == S_OK && pending) {
    CComBSTR description;
    if (SUCCEEDED(pending->GetDescription(&description)) && description.Length() > 0) return description.ToUtf8();
  }
  return error.Message();
}

// The grid control's message boxes are captioned with its name.
constexpr const char* kBoxTitle = "Lumetra";

// The dialog as its pages see it.
class DialogSurface final : public PageSurface {
 public:
  explicit DialogSurface(PropertiesDialog& dialog) : dialog_(dialog) {}
  Spreadsheet& Grid(int tab) override { return dialog_.Grid(tab); }
  void SetTitle(const QString& title) override { dialog_.setWindowTitle(title); }
  void SetTabSelectable(int tab, bool selectable) override { dialog_.tabs_->setTabEnabled(tab, selectable); }
  void ShowApplyAll(const QString& caption) override {
    dialog_.applyAll_->setText(caption);
    dialog_.applyAll_->setVisible(dialog_.tabs_->currentIndex() == kChannelTab);
    // Records that a page has offered the box, which its visibility cannot tell: the box is hidden
    // while another tab is current. OnTabChanged and Apply read this property.
    dialog_.applyAll_->setProperty("shown", true);
  }
  void ShowStepping() override {
    dialog_.buttons_[PropertiesDialog::kNext]->show();
    dialog_.buttons_[PropertiesDialog::kPrevious]->show();
  }
  HelpTexts& Help() override { return *dialog_.help_; }
  void RaiseError(const com::ComError& error) override {
    const QString text = QString::fromStdString(ErrorText(error));
    // The thread's error is cleared after its text is read and before the signal: a listener may
    // leave a new error on the thread, as the host's does, and clearing later would lose that one.
    SetErrorInfo(0, nullptr);
    emit dialog_.OnPropertyDialogError(error.Error(), text);
  }
  void ShowError(const com::ComError& error) override {
    const std::string text = ErrorText(error);
    SetErrorInfo(0, nullptr);
    ui::CurrentServices().messageBox->Show(ui::MessageBoxRequest{&dialog_, text, kBoxTitle, ui::MB_OK});
  }

 private:
  PropertiesDialog& dialog_;
};

}  // namespace properties

namespace {

using namespace properties;

constexpr const char* kApplicationName = "Lumetra";
constexpr const char* kSection = "Vastrel";
constexpr const char* kRegistryKey = "Quendo";

// Design values, in twips.
constexpr int kClientWidth = 4470;
constexpr int kClientHeight = 5025;
constexpr int kTabLeft = 75;
constexpr int kGridTop = 375;
constexpr int kStatusHeights[3] = {390, 315, 315};
constexpr QRect kApplyAllDesign(75, 3825, 3015, 240);
constexpr QRect kButtonDesigns[3] = {QRect(1275, 4650, 1725, 315), QRect(3075, 4650, 600, 315),
                                     QRect(600, 4650, 600, 315)};
constexpr int kRows = 20;

// An inch is 1440 twips, so 96 dpi gives 15 twips per pixel, which is also the fallback when no
// dpi is known; the client width of 4470 twips is then 298 pixels.
double TwipsPerPixel(const QWidget* widget) {
  const double dpi = widget->logicalDpiX();
  return dpi > 0 ? 1440.0 / dpi : 15.0;
}

// Restores the default cursor however a handler ends.
class BusyCursor {
 public:
  // Qt stacks override cursors, so a guarded step inside another pushes and pops its own. A copy's
  // destructor would pop one too many.
  BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

ObjectType KindOf(IVyxBase* object) {
  ObjectType kind = otUnknown;
  com::ThrowIfFailed(object->get_ObjectType(&kind), object);
  return kind;
}

bool Shown(ObjectType kind) {
  return kind == otInputChannel || kind == otOutputChannel || kind == otPort || kind == otCounterChannel ||
         kind == otConfig || kind == otTimerOutput;
}

// The saved tab, or -1 when the text names none of the three.
int SavedTab(const SettingsSection& settings) {
  // Missing text falls back to -1, text that is no number leaves ok false, and a number such as 7
  // fails the range test. Activate turns -1 into the Channel tab.
  bool ok = false;
  const int tab = settings.Get("Tab", QStringLiteral("-1")).trimmed().toInt(&ok);
  return ok && tab >= kChannelTab && tab <= kMainUnitTab ? tab : -1;
}

// The folder of the file this code was loaded from: the widget's library.
QString OwnFolder() {
  Dl_info info{};
  // dladdr finds the loaded file that contains this function's address, which need not be the
  // running program; the application's folder stands in when the lookup fails.
  if (dladdr(reinterpret_cast<const void*>(&OwnFolder), &info) == 0 || !info.dli_fname) {
    return QCoreApplication::applicationDirPath();
  }
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath();
}

}  // namespace

PropertiesDialog::PropertiesDialog(QWidget* parent)
    : PropertiesDialog(std::make_unique<ProfileSection>(ui::Profile(kRegistryKey, kApplicationName), kSection),
                       parent) {}

// windowState_ is built from *settings_, so settings_ has to be declared before it: members are
// initialised in declaration order, not in the order of this list.
PropertiesDialog::PropertiesDialog(std::unique_ptr<SettingsSection> settings, QWidget* parent)
    : QDialog(parent),
      settings_(std::move(settings)),
      windowState_(std::make_unique<WindowState>(*settings_)),
      help_(std::make_unique<HelpTexts>()),
      loaded_(std::make_unique<LoadedPage>()),
      surface_(std::make_unique<DialogSurface>(*this)) {
  Build();
  if (const QScreen* screen = this->screen()) {
    const double tpp = TwipsPerPixel(this);
    const QRect available = screen->availableGeometry();
    screenSize_ = QSize(static_cast<int>(screen->size().width() * tpp), static_cast<int>(screen->size().height() * tpp));
    screenAvailable_ = QRect(static_cast<int>(available.x() * tpp), static_cast<int>(available.y() * tpp),
                             static_cast<int>(available.width() * tpp), static_cast<int>(available.height() * tpp));
  }
  savedTab_ = SavedTab(*settings_);
}

// Defined here because the unique_ptr members need complete types to delete what they own.
PropertiesDialog::~PropertiesDialog() = default;

void PropertiesDialog::Build() {
  setWindowTitle(QStringLiteral("Specific Properties"));
  setFont(QFont(QStringLiteral("Verdana")));
  const double tpp = TwipsPerPixel(this);
  auto px = [tpp](int twips) { return static_cast<int>(std::lround(twips / tpp)); };
  resize(px(kClientWidth), px(kClientHeight));

  tabControl_ = new QWidget(this);
  tabControl_->setObjectName(QStringLiteral("tb"));
  tabs_ = new QTabBar(tabControl_);
  tabs_->addTab(QStringLiteral("Channel"));
  tabs_->addTab(QStringLiteral("Expansion"));
  tabs_->addTab(QStringLiteral("Main Unit"));
  for (int tab = 0; tab < 3; ++tab) {
    auto* grid = new Spreadsheet(tabControl_);
    grid->setObjectName(QStringLiteral("Props%1").arg(tab));
    grid->SetColumnCount(2);
    grid->SetRowCount(kRows);
    // Label and value rows: no column letters or row numbers, and the value
    // column takes the width left beside the labels, so nothing scrolls sideways.
    QTableView& view = grid->View();
    view.horizontalHeader()->hide();
    view.verticalHeader()->hide();
    view.horizontalHeader()->setStretchLastSection(true);
    grid->SetScrollBars(2);
    grid->View().installEventFilter(this);
    grids_[tab] = grid;
    connect(grid, &Spreadsheet::CellClicked, this, [this, tab](int, int row) { OnCellClicked(tab, row); });
    connect(grid, &Spreadsheet::ButtonClicked, this, [this, tab](int, int, int) { OnButtonCell(tab); });
    auto* status = new QLabel(tabControl_);
    status->setObjectName(QStringLiteral("StatusBar1%1").arg(tab));
    status->setFrameShape(QFrame::Panel);
    status->setFrameShadow(QFrame::Sunken);
    statusBars_[tab] = status;
  }
  statusBars_[kChannelTab]->setText(QStringLiteral("Extended Properties"));
  applyAll_ = new QCheckBox(QStringLiteral("Apply to all"), tabControl_);
  applyAll_->setObjectName(QStringLiteral("ApplyAll"));
  applyAll_->hide();
  const char* captions[3] = {"Apply Changes", ">", "<"};
  for (int index = 0; index < 3; ++index) {
    auto* button = new QPushButton(QString::fromLatin1(captions[index]), this);
    button->setObjectName(QStringLiteral("OKButton%1").arg(index));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then press
    // one of them.
    button->setAutoDefault(false);
    if (index != kApplyChanges) {
      QFont bold(QStringLiteral("Verdana"));
      bold.setBold(true);
      button->setFont(bold);
      button->hide();
    }
    buttons_[index] = button;
    connect(button, &QPushButton::clicked, this, [this, index] { PressButton(index); });
  }
  clock_ = new QTimer(this);
  clock_->setInterval(500);
  connect(clock_, &QTimer::timeout, this, &PropertiesDialog::Tick);
  // Connected only now because adding the first tab to a QTabBar emits currentChanged, and
  // OnTabChanged needs the grids, status bars and check box to exist. The direct call below sets
  // the starting state instead.
  connect(tabs_, &QTabBar::currentChanged, this, &PropertiesDialog::OnTabChanged);
  OnTabChanged(kChannelTab);
  statusBars_[kChannelTab]->setText(QStringLiteral("Extended Properties"));
  Layout();
}

Spreadsheet& PropertiesDialog::Grid(int tab) const { return *grids_[tab]; }
QLabel& PropertiesDialog::StatusBar(int tab) const { return *statusBars_[tab]; }
QPushButton& PropertiesDialog::ButtonAt(int index) const { return *buttons_[index]; }
bool PropertiesDialog::ClockRunning() const { return clock_->isActive(); }

// Replaces the screen measured by the constructor; to affect the restored place it has to be
// called before the first show.
void PropertiesDialog::SetScreenTwips(QSize size, QRect available) {
  screenSize_ = size;
  screenAvailable_ = available;
}

void PropertiesDialog::SetPFont(const QFont& font) {
  for (Spreadsheet* grid : grids_) {
    grid->SetDesignatedColumn(-1);
    grid->SetDesignatedRow(-1);
    grid->SetCellFont(font);
  }
}

void PropertiesDialog::LoadObject(IUnknown* object) {
  // A null object, or one without IVyxBase, leaves the current object and ready_ as they were.
  const CComPtr<IVyxBase> base = object ? com::Query<IVyxBase>(CComPtr<IUnknown>(object)) : CComPtr<IVyxBase>();
  if (!base) return;
  current_ = base;
  ObjectType kind = otUnknown;
  ready_ = SUCCEEDED(current_->get_ObjectType(&kind)) && Shown(kind);
  // A failed get_ObjectType may leave an error on the thread, which ErrorText could otherwise
  // attach to a later failure.
  SetErrorInfo(0, nullptr);
}

// ---- the boundary ----

template <class Body>
void PropertiesDialog::Guarded(Body&& body, bool reload) {
  // Calls nest: PressButton guards Apply, which guards its own work. The inner call catches and
  // reports its failure, so the outer one sees success and neither reports it again nor reloads a
  // second time.
  const BusyCursor busy;
  auto report = [this](const com::ComError& error) { surface_->RaiseError(error); };
  // No failure leaves a handler: each one is reported, once.
  auto guard = [&](auto&& step) {
    try {
      step();
      return true;
    } catch (const com::ComError& error) {
      report(error);
    } catch (const std::exception&) {
      report(com::ComError(E_FAIL));
    }
    return false;
  };
  // The reload brings the page back from the model after a failed step. It runs under the same
  // guard, so its own failure is reported as well and is not retried.
  if (guard(body) || !reload) return;
  guard([this] { ShowPage(); });
}

// ---- activation and pages ----

void PropertiesDialog::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Activate();
}

// Each activation reloads the page, so changes made to the model meanwhile can show up. Guarded
// gets false for reload because the body is the load itself.
void PropertiesDialog::Activate() {
  if (!ready_) return;
  help_->Clear();
  tabs_->setCurrentIndex(savedTab_ == -1 ? kChannelTab : savedTab_);
  Guarded([this] { ShowPage(); }, false);
}

void PropertiesDialog::ShowPage() {
  const PageObjects objects = ObjectsOf(current_);
  if (const Page* page = PageFor(objects)) PageRun(*surface_, objects, *loaded_).Load(*page);
}

// ---- the buttons ----

void PropertiesDialog::PressButton(int index) {
  if (!ready_) return;
  Guarded(
      [&] {
        // The kind is thrown away: the call throws when the object no longer answers, before
        // anything is applied or stepped.
        KindOf(current_.Get());
        if (index == kApplyChanges) {
          Apply();
        } else {
          Step(index == kNext ? 1 : -1);
        }
      },
      true);
}

void PropertiesDialog::Apply() {
  const ObjectType kind = KindOf(current_.Get());
  if (!Shown(kind)) {
    // A kind without a page turns off the buttons and activation until LoadObject accepts another
    // object, yet the apply signal still goes out.
    ready_ = false;
    emit OnPropertyDialogApply();
    return;
  }
  // This inner guard keeps a failure from reaching the caller, so the apply signal below is
  // emitted whether or not the values could be written.
  Guarded(
      [&] {
        auto applyCurrent = [this] {
          const PageObjects objects = ObjectsOf(current_);
          if (const Page* page = PageFor(objects)) PageRun(*surface_, objects, *loaded_).Apply(*page);
        };
        if (kind == otInputChannel || kind == otOutputChannel || kind == otPort) {
          // The loop below moves current_ from sibling to sibling, so the object the user was
          // looking at is held here for the after-input signal.
          const CComPtr<IVyxBase> shown = current_;
          // A tick counts only if a page has offered the box. The apply then runs on siblings 1 to
          // count, the shown one included, each with its own page lookup.
          if (applyAll_->property("shown").toBool() && applyAll_->isChecked()) {
            const CComPtr<IVyxBase> parent = ParentOf(current_.Get());
            const LONG count = SiblingCount(parent.Get());
            for (LONG i = 1; i <= count; ++i) {
              current_ = SiblingAt(parent.Get(), i);
              applyCurrent();
            }
          } else {
            applyCurrent();
          }
          if (kind == otInputChannel) emit OnPropertyDialogAfterAI(com::Require<IInputChannel>(shown.Get()).Get());
        } else {
          applyCurrent();
        }
        // The configuration and timer pages keep what the user typed.
        if (kind != otConfig && kind != otTimerOutput) ShowPage();
      },
      true);
  emit OnPropertyDialogApply();
}

void PropertiesDialog::Step(int offset) {
  const ObjectType kind = KindOf(current_.Get());
  switch (kind) {
    case otInputChannel:
    case otOutputChannel:
    case otPort: {
      const CComPtr<IVyxBase> parent = ParentOf(current_.Get());
      const LONG count = SiblingCount(parent.Get());
      // Indexes are 1-based and the ends do not wrap: of 4 channels, going forward from 3 gives 4,
      // while going forward from 4 gives 5 and returns with the page unchanged.
      const LONG target = IndexOf(current_.Get()) + offset;
      if (count < 2 || target < 1 || target > count) return;
      current_ = SiblingAt(parent.Get(), target);
      ShowPage();
      return;
    }
    case otCounterChannel:
    case otTimerOutput: ShowPage(); return;
    case otConfig: return;
    default: ready_ = false;
  }
}

// ---- rows, help and the clock ----

void PropertiesDialog::OnCellClicked(int, int row) {
  // Help is looked up by row and tab. A row without help hands the status bar to the clock; with
  // help the clock has to stop, or its next tick would overwrite the text within half a second.
  const QString text = help_->GetString(row, tabs_->currentIndex());
  if (text.isEmpty()) {
    clock_->start();
  } else {
    statusBars_[tabs_->currentIndex()]->setText(text);
    clock_->stop();
  }
}

void PropertiesDialog::OnTabChanged(int tab) {
  for (int other = 0; other < 3; ++other) {
    grids_[other]->setVisible(other == tab);
    statusBars_[other]->setVisible(other == tab);
  }
  applyAll_->setVisible(tab == kChannelTab && applyAll_->property("shown").toBool());
  statusBars_[tab]->setText(help_->GetString(1, tab));
}

void PropertiesDialog::Tick() {
  const QLocale locale;
  statusBars_[tabs_->currentIndex()]->setText(locale.toString(QDate::currentDate(), QLocale::LongFormat) +
                                              QStringLiteral("   ") +
                                              locale.toString(QTime::currentTime(), QLocale::LongFormat));
}

// A button cell of the Main Unit grid reads a calibration file into the unit.
void PropertiesDialog::OnButtonCell(int tab) {
  if (tab != kMainUnitTab || !ready_ || KindOf(current_.Get()) == otConfig) return;
  ui::FileDialogRequest request;
  request.owner = this;
  request.fileName = (OwnFolder() + QStringLiteral("/Tqm16.Cal")).toStdString();
  request.filter = "(*.cal)|*.cal||";
  const std::optional<std::string> chosen = ui::CurrentServices().fileDialog->Run(request);
  if (!chosen) return;
  try {
    const CComPtr<IVyxBase> device = ParentOf(ParentOf(current_.Get()).Get());
    const CComPtr<ITremolux> unit = com::Require<ITremolux>(device.Get());
    CComBSTR name = CComBSTR::FromUtf8(*chosen);
    com::ThrowIfFailed(unit->ReadCalFile(name), unit);
  } catch (const com::ComError& error) {
    const std::string text = ErrorText(error);
    SetErrorInfo(0, nullptr);
    ui::CurrentServices().messageBox->Show(ui::MessageBoxRequest{nullptr, text, "", ui::MB_OK});
  }
}

bool PropertiesDialog::eventFilter(QObject* watched, QEvent* event) {
  // Labels are never edited: keys typed in the label column are dropped.
  if (event->type() == QEvent::KeyPress) {
    for (Spreadsheet* grid : grids_) {
      if (watched == &grid->View() && grid->ActiveColumn() == 1) return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// ---- place, layout and closing ----

// The window's own rectangle, without the frame the window manager adds: it
// is what the dialog sets when it restores its place, so saving the same
// rectangle reads back the same window however thick the frame is.
QRect PropertiesDialog::PlaceTwips() const {
  const double tpp = TwipsPerPixel(this);
  const QRect frame = geometry();
  return QRect(static_cast<int>(std::lround(frame.x() * tpp)), static_cast<int>(std::lround(frame.y() * tpp)),
               static_cast<int>(std::lround(frame.width() * tpp)), static_cast<int>(std::lround(frame.height() * tpp)));
}

void PropertiesDialog::RestorePlace() {
  const double tpp = TwipsPerPixel(this);
  const QSize ownTwips(static_cast<int>(std::lround(width() * tpp)), static_cast<int>(std::lround(height() * tpp)));
  const QRect twips = windowState_->Restore(ownTwips, ScreenTwips{screenSize_, screenAvailable_});
  auto px = [tpp](int value) { return static_cast<int>(std::lround(value / tpp)); };
  setGeometry(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height()));
  // Set last: RecordPlace ignores moves and resizes until the saved place is in force, so the size
  // given by Build is not recorded over it.
  placed_ = true;
}

void PropertiesDialog::RecordPlace() {
  if (placed_) windowState_->Record(PlaceTwips(), screenSize_);
}

void PropertiesDialog::showEvent(QShowEvent* event) {
  // Only the first show restores; a dialog hidden and shown again stays where the user left it.
  if (!placed_) RestorePlace();
  QDialog::showEvent(event);
  Layout();
}

void PropertiesDialog::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Layout();
  RecordPlace();
}

void PropertiesDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  RecordPlace();
}

// Places the controls from the window's size, in twips; a step that would
// give a negative size is left out.
void PropertiesDialog::Layout() {
  if (!tabControl_) return;
  const double tpp = TwipsPerPixel(this);
  auto px = [tpp](double twips) { return static_cast<int>(std::lround(twips / tpp)); };
  const QRect frame = PlaceTwips();
  const float width = static_cast<float>(frame.width());
  const float height = static_cast<float>(frame.height());
  const float tbWidth = width - 100;
  // At the design size of 4470 by 5025 twips the tab area is 4370 wide and 5025 - 315 - 500 = 4210
  // high, which leaves room for the buttons below it.
  const float tbHeight = height - kButtonDesigns[kApplyChanges].height() - 500;
  if (tbWidth > 0 && tbHeight > 0) tabControl_->setGeometry(0, 0, px(tbWidth), px(tbHeight));
  tabs_->setGeometry(0, 0, px(std::max(tbWidth, 0.0f)), tabs_->sizeHint().height());
  const float gridWidth = tbWidth - 200;
  const float statusTop0 = std::fabs(kStatusHeights[0] - tbHeight + 100);
  for (int tab = 0; tab < 3; ++tab) {
    Spreadsheet& grid = *grids_[tab];
    // At ordinary heights this equals tbHeight - 100 - bar height, so each bar ends 100 twips
    // above the bottom of the tab area: with 4210, the tops are 3720 for the 390 bar and 3795 for
    // the 315 bars. The absolute value keeps the top from going negative in a very low window.
    const float statusTop = std::fabs(kStatusHeights[tab] - tbHeight + 100);
    float gridHeight = tbHeight - kStatusHeights[tab] - 1000;
    // The Channel grid is 3060 twips high at the design size, the others 2895. With its top at 375
    // it ends at 3435, just above the check box at 3480.
    if (tab == kChannelTab) gridHeight += kApplyAllDesign.height();
    if (gridWidth > 0 && gridHeight > 0) grid.setGeometry(px(kTabLeft), px(kGridTop), px(gridWidth), px(gridHeight));
    // The value column stretches over the rest of the grid's inner width.
    if (gridWidth > 100) grid.SetColumnWidth(1, px(gridWidth / 2));
    if (gridWidth > 0) {
      statusBars_[tab]->setGeometry(px(kTabLeft), px(statusTop), px(gridWidth), px(kStatusHeights[tab]));
    }
  }
  applyAll_->setGeometry(px(kApplyAllDesign.x()), px(statusTop0 - kApplyAllDesign.height()),
                         px(kApplyAllDesign.width()), px(kApplyAllDesign.height()));
  const float applyLeft = width / 2 - kButtonDesigns[kApplyChanges].width() / 2.0f;
  const float buttonTop = std::fabs(800 - height);
  // The stepping buttons flank the centred apply button: a width of 4470 puts apply at 1372.5,
  // next at 3097.5 and previous at 772.5. Below a width of 2925 previous would start left of the
  // window, so it keeps its last place instead.
  const float lefts[3] = {applyLeft, applyLeft + kButtonDesigns[kApplyChanges].width(),
                          applyLeft - kButtonDesigns[kPrevious].width()};
  for (int index = 0; index < 3; ++index) {
    if (lefts[index] < 0) continue;
    buttons_[index]->setGeometry(px(lefts[index]), px(buttonTop), px(kButtonDesigns[index].width()),
                                 px(kButtonDesigns[index].height()));
  }
}

// Every way of closing (the frame's close box, Esc, the host closing or
// replacing the dialog) ends in one close step, run once.
void PropertiesDialog::CloseStep() {
  // One close can come here twice, since QDialog::closeEvent goes on to reject() and so to done();
  // cancel_ lets only the first call through. It is set before the signal, so a listener that
  // closes the dialog again cannot repeat the step.
  if (cancel_) return;
  windowState_->Save(PlaceTwips(), screenSize_);
  settings_->Set("Tab", QString::number(tabs_->currentIndex()));
  ready_ = false;
  cancel_ = true;
  clock_->stop();
  emit OnPropertyDialogClose();
}

void PropertiesDialog::closeEvent(QCloseEvent* event) {
  CloseStep();
  QDialog::closeEvent(event);
}

void PropertiesDialog::done(int result) {
  // Esc arrives through reject() with no close event before it, so the step is needed here as
  // well.
  CloseStep();
  QDialog::done(result);
}

}  // namespace lumetra
