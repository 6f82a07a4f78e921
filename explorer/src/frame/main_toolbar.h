// The main frame's toolbar: New, Open, Save, the acquisition box in which the
// user picks the current acquisition, About, and the logo at the right end.
#pragma once

#include <QComboBox>
#include <QToolBar>
#include <QVariant>

#include <functional>
#include <map>

#include "wintypes/wintypes.h"

namespace explorer {

class CBitmapWnd;

// The drop-down list of acquisitions. Its list closing (whether or not the
// choice changed) is the one notification it gives, from the event loop once
// the chosen entry is current; a key that chooses another entry while the
// list is closed (the arrows, a letter) gives it too.
class AcquisitionBox : public QComboBox {
 public:
  explicit AcquisitionBox(QWidget* parent = nullptr);
  std::function<void()> onCloseUp;
  void showPopup() override;
  void hidePopup() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void NotifyCloseUp();
};

class CMainToolBar : public QToolBar {
 public:
  // The box's width and how far its list drops below the button row, in pixels.
  static constexpr int kAcqBoxWidth = 200;
  static constexpr int kAcqListDrop = 100;

  // `commands`: the frame's actions by command id (New, Open, Save, About).
  CMainToolBar(QWidget* parent, const std::map<UINT, QAction*>& commands);

  // Appends an entry with text `name`, gives the entry at position index - 1
  // `treeItem` as its data and selects that entry.
  void AddAcquisition(const QString& name, int index, const QVariant& treeItem);
  // Replaces the text of the entry at position index - 1; its data and the
  // box's selection stay.
  void RenameAcquisition(const QString& name, int index);
  QVariant GetSelectedItem() const;
  void SetSelection(int position);
  // The current entry's position, -1 when none.
  int GetSelection() const;
  void ResetAcquisitions();
  int GetCount() const;

  AcquisitionBox& AcquisitionCombo() const { return *m_wndAcqCombo; }
  CBitmapWnd& Logo() const { return *m_wndLogo; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  AcquisitionBox* m_wndAcqCombo;
  CBitmapWnd* m_wndLogo;
};

}  // namespace explorer
