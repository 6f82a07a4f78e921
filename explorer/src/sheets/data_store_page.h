// The data store page: where an acquisition buffers its data, whether
// buffer overruns are ignored, whether the data goes to a file and which
// file, shown as its folder and its file name apart. "Browse" picks the file
// in a save-file dialog and stores it in the model at once; the rest waits
// for Apply.
#pragma once

#include <string>

#include "com/com_ptr.h"
#include "quendo/data_store.h"
#include "sheets/model_page.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace explorer::sheets {

class ElidedLabel;

// A data file's path as its folder (drive and directory, with the last
// separator) and its file name with extension.
struct DataFilePath {
  std::string folder;
  std::string fileName;
};
DataFilePath SplitDataFilePath(const std::string& path);

class DataStorePage : public ModelPage {
 public:
  DataStorePage();

  void SetObject(CComPtr<IDataStore> store) { store_ = std::move(store); }

 protected:
  void DoDataExchange(ui::DataExchange& exchange) override;
  void ReadObject() override;
  void WriteObject() override;

 private:
  void ShowFile(const std::string& path);
  void OnBrowse();

  CComPtr<IDataStore> store_;
  int m_bIgnoreOverruns = 0;
  int m_bWriteToDisk = 0;
  std::string m_strDataPath;
  std::string m_strDataFileName;
  QComboBox* bufferMode_;
  QPushButton* browse_;
  QCheckBox* ignoreOverruns_;
  QCheckBox* writeToDisk_;
  // Long paths elided, whole on hover.
  ElidedLabel* path_;
  ElidedLabel* fileName_;
};

}  // namespace explorer::sheets
