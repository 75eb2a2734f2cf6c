/*
 * Stands in where there is no desktop: it reports itself unavailable, and each request to open
 * something returns false with its path ignored.
 */
#pragma once

#include "ui/Desktop.h"

namespace trelvane {

// No desktop: nothing is opened.
class NullDesktop final : public Desktop {
public:
    bool isAvailable() const override { return false; }
    bool openFolder(const std::string&) override { return false; }
    bool openInEditor(const std::string&) override { return false; }
    bool openDocument(const std::string&) override { return false; }
};

} // namespace trelvane
