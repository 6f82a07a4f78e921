/*
 * Lays out the buttons and the acquisition box, and keeps the logo at the right edge. Each entry
 * of the box carries its tree item as data, which GetSelectedItem reads back for the current
 * entry. A choice by list or key is announced through onCloseUp from the event loop; a selection
 * set by code is not.
 */
#include "frame/main_toolbar.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QResizeEvent>

#include <algorithm>

#include "frame/bitmap_window.h"
#include "frame/command_ids.h"

namespace explorer {

AcquisitionBox::AcquisitionBox(QWidget* parent) : QComboBox(parent) {
  setObjectName(QString::number(ID_ACQUISITION_COMBO));
  setEditable(false);
  setInsertPolicy(QComboBox::InsertAtBottom);  // not sorted
  setFixedWidth(CMainToolBar::kAcqBoxWidth);
}

void AcquisitionBox::showPopup() {
  QComboBox::showPopup();
  // The list drops at most as far as the box's rectangle reaches below the row.
  QWidget* list = view()->window();
  list->resize(list->width(), std::min(list->height(), CMainToolBar::kAcqListDrop));
}

void AcquisitionBox::hidePopup() {
  QComboBox::hidePopup();
  // This also runs when the list is dismissed without a new choice, so onCloseUp may find the
  // selection unchanged.
  NotifyCloseUp();
}

void AcquisitionBox::keyPressEvent(QKeyEvent* event) {
  const int before = currentIndex();
  QComboBox::keyPressEvent(event);
  // An open list gives its own notice on closing; here only a key that changes the closed box's
  // entry counts.
  if (!view()->isVisible() && currentIndex() != before) NotifyCloseUp();
}

void AcquisitionBox::NotifyCloseUp() {
  // The box hides its list before it takes the chosen entry: the notice
  // comes once the choice is in place.
  QMetaObject::invokeMethod(
      this, [this] { if (onCloseUp) onCloseUp(); }, Qt::QueuedConnection);
}

CMainToolBar::CMainToolBar(QWidget* parent, const std::map<UINT, QAction*>& commands) : QToolBar(parent) {
  setObjectName(QStringLiteral("0xE800"));
  setMovable(false);
  setIconSize(QSize(16, 15));
  const auto add = [&](UINT command) { addAction(commands.at(command)); };
  add(ID_FILE_NEW);
  add(ID_FILE_OPEN);
  add(ID_FILE_SAVE);
  addSeparator();
  m_wndAcqCombo = new AcquisitionBox(this);
  addWidget(m_wndAcqCombo);
  addSeparator();
  add(ID_APP_ABOUT);
  m_wndLogo = new CBitmapWnd(this, IDB_LOGO, 0xFFFF);
}

void CMainToolBar::resizeEvent(QResizeEvent* event) {
  QToolBar::resizeEvent(event);
  const QSize bitmap = m_wndLogo->BitmapSize();
  // The logo is outside the toolbar's layout and has to be placed by hand: with a width of 800 and
  // a bitmap 120 wide, x is 680.
  m_wndLogo->setGeometry(width() - bitmap.width(), 0, bitmap.width(), height());
  m_wndLogo->raise();
}

void CMainToolBar::AddAcquisition(const QString& name, int index, const QVariant& treeItem) {
  m_wndAcqCombo->addItem(name);
  // The index counts from 1 and must match the place addItem appended to: the third acquisition
  // comes with index 3 and sits at position 2.
  m_wndAcqCombo->setItemData(index - 1, treeItem);
  m_wndAcqCombo->setCurrentIndex(index - 1);
}

void CMainToolBar::RenameAcquisition(const QString& name, int index) { m_wndAcqCombo->setItemText(index - 1, name); }

QVariant CMainToolBar::GetSelectedItem() const { return m_wndAcqCombo->currentData(); }

// Counts from 0, unlike the index of AddAcquisition and RenameAcquisition; -1 leaves no current
// entry.
void CMainToolBar::SetSelection(int position) { m_wndAcqCombo->setCurrentIndex(position); }

int CMainToolBar::GetSelection() const { return m_wndAcqCombo->currentIndex(); }

void CMainToolBar::ResetAcquisitions() { m_wndAcqCombo->clear(); }

int CMainToolBar::GetCount() const { return m_wndAcqCombo->count(); }

}  // namespace explorer
