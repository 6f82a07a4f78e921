// The help texts of the properties dialog's rows: entries of tab, row and
// text in the order they were added; a lookup answers the first entry for
// its tab and row, the empty text when there is none.
#pragma once

#include <QString>

#include <vector>

namespace lumetra::properties {

class HelpTexts {
 public:
  void Add(const QString& text, int row, int tab) { entries_.push_back({tab, row, text}); }
  void Clear() { entries_.clear(); }
  QString GetString(int row, int tab) const;
  int Count() const { return static_cast<int>(entries_.size()); }

 private:
  struct Entry {
    int tab;
    int row;
    QString text;
  };
  std::vector<Entry> entries_;
};

}  // namespace lumetra::properties
