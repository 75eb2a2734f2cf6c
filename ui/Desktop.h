#pragma once

#include <string>

namespace trelvane {

// Hands a path to the desktop: a folder to the file manager, a text file to the
// system's text editor, a document to its viewer. Each runs a fixed program with the
// path as its own argument, never a command line made from text.
class Desktop {
public:
    virtual ~Desktop() = default;
    virtual bool isAvailable() const = 0;
    virtual bool openFolder(const std::string& path) = 0;
    virtual bool openInEditor(const std::string& path) = 0;
    virtual bool openDocument(const std::string& path) = 0;
};

} // namespace trelvane
