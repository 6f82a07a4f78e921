/*
 * Lets the user choose print and page settings, which end up in the caller's QPrinter. Print runs
 * Qt's print dialog. Setup goes by the printer's output format: Qt's page-setup dialog for the
 * native format, FilePrinterSetup for the others. Both return true only when the user accepts.
 */
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QVBoxLayout>

#include "desktop_services.h"

namespace ui {

namespace {

// The sizes on offer, in the order the combo box shows them.
constexpr QPageSize::PageSizeId kPaperSizes[] = {
    QPageSize::Letter, QPageSize::Legal, QPageSize::Executive, QPageSize::A3,
    QPageSize::A4,     QPageSize::A5,    QPageSize::B5,
};

// Print Setup for a printer that is no printer of the system's (a PDF
// file): Qt's page-setup dialog serves only the system's printers and says
// so on the console, so the paper and its orientation are chosen here.
class FilePrinterSetup final : public QDialog {
 public:
  // Reads the printer's present layout into the controls and leaves the printer alone until
  // accept. Widgets made here without a parent get one from the layouts, so the dialog deletes
  // them.
  FilePrinterSetup(QPrinter& printer, QWidget* owner) : QDialog(owner), printer_(printer) {
    setWindowTitle(QStringLiteral("Print Setup"));
    auto* paper = new QGroupBox(QStringLiteral("Paper"));
    auto* paperLayout = new QGridLayout(paper);
    auto* sizeLabel = new QLabel(QStringLiteral("Size:"));
    paperLayout->addWidget(sizeLabel, 0, 0);
    sizes_ = new QComboBox;
    sizes_->setObjectName(QStringLiteral("paperSize"));
    const QPageSize::PageSizeId current = printer.pageLayout().pageSize().id();
    for (QPageSize::PageSizeId id : kPaperSizes) {
      // The id travels as item data, so accept can read it back without a lookup by name or
      // position.
      sizes_->addItem(QPageSize::name(id), static_cast<int>(id));
      // The item just added is the last one, hence count less one.
      if (id == current) sizes_->setCurrentIndex(sizes_->count() - 1);
    }
    paperLayout->addWidget(sizes_, 0, 1);

    auto* orientation = new QGroupBox(QStringLiteral("Orientation"));
    auto* orientationLayout = new QVBoxLayout(orientation);
    portrait_ = new QRadioButton(QStringLiteral("P&ortrait"));
    landscape_ = new QRadioButton(QStringLiteral("L&andscape"));
    // Sharing the group box as parent makes the two buttons exclude each other, so accept need
    // only look at landscape_.
    orientationLayout->addWidget(portrait_);
    orientationLayout->addWidget(landscape_);
    (printer.pageLayout().orientation() == QPageLayout::Landscape ? landscape_ : portrait_)->setChecked(true);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // QDialog::accept is virtual, so OK lands in the override below.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(paper);
    layout->addWidget(orientation);
    layout->addWidget(buttons);
  }

  // The one place that changes the printer: Cancel leaves it as it was.
  void accept() override {
    printer_.setPageSize(QPageSize(static_cast<QPageSize::PageSizeId>(sizes_->currentData().toInt())));
    printer_.setPageOrientation(landscape_->isChecked() ? QPageLayout::Landscape : QPageLayout::Portrait);
    QDialog::accept();
  }

 private:
  // Borrowed from the caller; it must outlive the dialog.
  QPrinter& printer_;
  QComboBox* sizes_;
  QRadioButton* portrait_;
  QRadioButton* landscape_;
};

}  // namespace

bool QtPrintDialog::Print(QWidget* owner, QPrinter& printer) {
  QPrintDialog dialog(&printer, owner);
  return dialog.exec() == QDialog::Accepted;
}

bool QtPrintDialog::Setup(QWidget* owner, QPrinter& printer) {
  if (printer.outputFormat() != QPrinter::NativeFormat) {
    FilePrinterSetup dialog(printer, owner);
    return dialog.exec() == QDialog::Accepted;
  }
  QPageSetupDialog dialog(&printer, owner);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace ui
