// CLeftView: the configuration tree, the left pane of a project's tree
// frame. It owns the project's system object, loads the acquisition files
// the project lists and shows the object model as a tree, one item per
// model object, each holding a reference to its object. Its commands change
// the model from the tree; every acquisition also has an entry in the
// toolbar's acquisition box, whose choice is the document's current
// acquisition.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QTreeWidget>

#include "com/com_ptr.h"
#include "document/acquisition_files.h"
#include "document/brisel_doc.h"
#include "quendo/acquisition.h"
#include "quendo/analog_io.h"
#include "quendo/counters_timers.h"
#include "quendo/devices.h"
#include "quendo/digital_io.h"
#include "quendo/system.h"
#include "tree/acquisition_box.h"
#include "tree/config_item.h"
#include "tree/context_menus.h"
#include "tree/document_link.h"
#include "tree/property_sheet_launcher.h"
#include "tree/tree_dialogs.h"
#include "tree/tree_images.h"

namespace explorer::tree {

// What the view works with besides its own tree: the project document and
// the window parts and dialogs that other panes provide.
struct TreeSeams {
  CBriselDoc& doc;
  DocumentLink& documentLink;
  AcquisitionBox& acquisitionBox;
  TreeDialogs& dialogs;
  PropertySheetLauncher& sheets;
};

class CLeftView final : public QTreeWidget, public IAcquisitionFileWriter {
 public:
  // Joins the multithreaded apartment and creates the system object; a
  // failure is shown and the view lives on without one.
  explicit CLeftView(TreeSeams seams, QWidget* parent = nullptr);
  // Removes every acquisition, closes the system, empties the acquisition
  // box and lets go of the document.
  ~CLeftView() override;
  CLeftView(const CLeftView&) = delete;
  CLeftView& operator=(const CLeftView&) = delete;

  // Once, when the project's tree frame is shown: the image list, the
  // system item and, unless the project is new, the listed acquisitions.
  void OnInitialUpdate(bool newProject);
  // Hint 9 selects the acquisition chosen in the box; others are ignored.
  void OnUpdate(ViewHint hint);
  // Storing the project: writes every acquisition beside it and keeps the
  // list of files written.
  std::optional<std::vector<std::string>> WriteAcquisitionFiles(std::string_view projectPath,
                                                                const std::vector<std::string>& untouchable) override;

  // Runs a command routed to the tree; false for a command it does not handle.
  bool OnCommand(UINT command);
  // A right click at `clientPoint` (viewport coordinates): selects the item
  // there and offers its context menu.
  void OnRButtonDown(const QPoint& clientPoint);
  // The keys' request for a context menu (the Menu key, Shift+F10): the
  // selected item's, below it.
  void OnContextMenuKey();
  // The Delete key: the selected item's Delete command, when its menu has one.
  void OnDeleteKey();

  // Node builders (also used by the property sheets).
  ConfigItem* AddAcquisitionNode(QTreeWidgetItem* systemItem, const CComPtr<IAcq>& acq);
  void AddDeviceNode(QTreeWidgetItem* devicesItem, const CComPtr<IDevice>& device);
  void AddAnalogInputNode(QTreeWidgetItem* inputsItem, const CComPtr<IAnalogInput>& input);
  void AddAnalogOutputNode(QTreeWidgetItem* outputsItem, const CComPtr<IAnalogOutput>& output);
  void AddDigitalIONode(QTreeWidgetItem* digitalItem, const CComPtr<IDigitalIO>& card);
  void AddCounterNode(QTreeWidgetItem* countersItem, const CComPtr<ICounter>& counter);
  void AddTimerOutputNode(QTreeWidgetItem* timersItem, const CComPtr<ITimerOutput>& timer);

  // Makes the acquisition of the box's current entry current (with the box
  // empty: selects the root item).
  void SelectComboAcquisition();
  // The same when the user picked an entry, and the tree takes the focus.
  void SelectAcquisition();

  const CComPtr<IVyxSystem>& System() const { return m_pSystem; }
  ConfigItem* RootItem() const;
  ConfigItem* SelectedItem() const;
  const TreeImageList* Images() const { return m_pImageList.get(); }
  const std::vector<std::string>& AcquisitionFiles() const { return m_acqFiles; }
  const std::string& ExportFile() const { return m_strExportFile; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // Tree building (tree_builders.cpp).
  ConfigItem* InsertItem(QTreeWidgetItem* parent, int image, int selectedImage, const std::string& text);
  void AttachObject(ConfigItem* item, IUnknown* object, const char* noBaseMessage);
  void AddDataStoreNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq);
  void AddConfigNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq);
  void AddStartsNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq);
  void AddStopsNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq);
  void AddDevicesNode(QTreeWidgetItem* acqItem, const CComPtr<IAcq>& acq);
  void AddDeviceNodes(QTreeWidgetItem* devicesItem, const CComPtr<IDevices>& devices);
  void AddDeviceItem(QTreeWidgetItem* devicesItem, const CComPtr<IDevice>& device);
  // A Tremolux unit's modules read from the unit, off the window's thread
  // with the add's progress; false when the unit failed or the user gave the
  // add up, the device then removed from its acquisition again.
  bool ReadUnitExpansions(const CComPtr<IDevice>& device);
  void RemoveDeviceOfFailedAdd(const CComPtr<IDevice>& device);
  void AddAnalogInputsNode(QTreeWidgetItem* deviceItem, const CComPtr<IAnalogInputs>& inputs);
  void AddAnalogOutputsNode(QTreeWidgetItem* deviceItem, const CComPtr<IAnalogOutputs>& outputs);
  void AddDigitalIOsNode(QTreeWidgetItem* deviceItem, const CComPtr<IDigitalIOs>& cards);
  void AddCountersNode(QTreeWidgetItem* deviceItem, const CComPtr<ICounters>& counters);
  void AddTimerOutputsNode(QTreeWidgetItem* deviceItem, const CComPtr<ITimerOutputs>& timers);
  void AddInputChannelNodes(QTreeWidgetItem* inputItem, const CComPtr<IInputChannels>& channels, bool expand);
  void AddOutputChannelNodes(QTreeWidgetItem* outputItem, const CComPtr<IOutputChannels>& channels);
  void AddPortNodes(QTreeWidgetItem* cardItem, const CComPtr<IPorts>& ports);
  void AddCounterChannelNodes(QTreeWidgetItem* counterItem, const CComPtr<ICounterChannels>& channels);

  // Structural commands (structure_commands.cpp).
  void OnNewAcquisition();
  void OnImportAcquisition();
  void OnExportAcquisition();
  void OnExportSelectedAcquisition();
  void ExportAcquisition(const CComPtr<IVyxBase>& object);
  void OnDelete();
  void OnDeleteSelectedAcquisition();
  void SelectOwningAcquisition();
  template <class Expansion, class Collection>
  void RemoveFromDevice(const CComPtr<Expansion>& expansion, HRESULT (IDevice::*collectionOf)(Collection**),
                        QTreeWidgetItem* item);
  template <class Collection, class AddToCollection, class AddNode>
  void AddExpansion(ExpansionKind kind, AddToCollection addToCollection, AddNode addNode);
  void OnRefresh();
  void OnAddInstalledHardware();
  void OnAddSimulatedHardware();
  void OnAddInput();
  void OnAddAnalogOutput();
  void OnAddDigitalIO();
  void OnAddCounter();
  void OnAddTimer();
  void OnAddChannelToScanList();
  void OnAddExpansionToScanList();
  void OnAddPortToScanList();
  void OnAddCounterChannelToScanList();
  void OnAddDeviceToScanList();
  void OnAddCounterToScanList();
  void OnTimerStart();
  void OnTimerStop();

  // Property-sheet commands (sheet_commands.cpp).
  void OnDeviceProperties();
  void OnAcquisitionProperties();
  void OnSelectedAcquisitionProperties();
  void OnRateProperties();
  void OnChangeStopEvent();
  void OnChangeStartEvent();
  void OnTimerProperties();
  void OnCounterChannelProperties();
  void OnDataStoreProperties();
  void OnChannelProperties();
  void OnOutputChannelProperties();
  void OnPortProperties();
  void OnExpansionProperties();
  void DispatchObjectSheet(UINT command);
  int RunSheet(SheetRequest& request);
  // Runs the sheet and marks the project when its pages wrote to the object,
  // by OK or by an Apply that Cancel keeps; IDOK or IDCANCEL.
  int RunSheetAndMark(SheetRequest& request);

  // Context menus, help and readings (menu_commands.cpp).
  void ShowItemMenu(QTreeWidgetItem* item, const QPoint& screenPosition);
  // The context menu of an item's object; nullopt for an item without one.
  std::optional<ContextMenu> MenuOf(QTreeWidgetItem* item);
  void OnHelp();
  void OnEnableReadings();
  void OnDisableReadings();

  // Shared by the commands.
  CComPtr<IVyxBase> SelectedObject() const;
  void SelectBoxAcquisitionItem();
  void MarkModified();
  void SendScanListChanged();
  void PlainBox(std::string_view text);

  struct CommandRoute;
  static const std::vector<CommandRoute>& CommandRoutes();

  TreeSeams seams_;
  bool joinedApartment_ = false;
  CComPtr<IVyxSystem> m_pSystem;
  std::unique_ptr<TreeImageList> m_pImageList;
  std::string m_strExportFile;
  std::vector<std::string> m_acqFiles;
};

}  // namespace explorer::tree
