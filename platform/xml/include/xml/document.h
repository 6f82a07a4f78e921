#pragma once
// An XML document: a tree of nodes that is built or loaded, read and changed
// through xml::Node handles, and saved as indented UTF-8. Strings are UTF-8.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "xml/node.h"

namespace xml {

enum class LoadError { None, File, Parse };

struct LoadResult {
  LoadError error = LoadError::None;
  std::string reason;  // empty on success
  int line = 0;        // 1-based position of a parse error; 0 when there is none
  int column = 0;      // in characters
  bool ok() const { return error == LoadError::None; }
};

struct SaveResult {
  std::string reason;  // empty on success; every failure has one
  bool ok() const { return reason.empty(); }
};

struct LoadOptions {
  // Keep text nodes that hold only white space (the indentation between
  // elements); dropped by default.
  bool preserveWhitespace = false;
};

class Document {
 public:
  Document();
  ~Document();
  // Handles point into the document, so it neither copies nor moves; share it
  // through a smart pointer.
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // The document node: its children are the top-level nodes.
  Node node() const;
  // The single top-level element, or null.
  Node documentElement() const;
  Node appendChild(Node child) { return node().appendChild(child); }

  // New nodes belong to this document and have no parent until inserted.
  // Null for an invalid name or target, or text holding a NUL character.
  Node createElement(std::string_view name);
  Node createTextNode(std::string_view text);
  // XML forbids "--" inside a comment: it is saved as "- -".
  Node createComment(std::string_view text);
  // A leading blank of data is dropped: XML cannot write it.
  Node createProcessingInstruction(std::string_view target, std::string_view data);

  // Loading replaces the whole content; earlier handles become invalid. On
  // failure the document is left empty. Only regular files are read.
  LoadResult loadFile(const std::filesystem::path& path, const LoadOptions& options = {});
  LoadResult loadString(std::string_view text, const LoadOptions& options = {});

  // Writes a temporary file beside path, flushes it and renames it over path,
  // so a failed save leaves the previous file as it was.
  SaveResult saveFile(const std::filesystem::path& path) const;
  // The text saveFile writes.
  std::string toString() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace xml
