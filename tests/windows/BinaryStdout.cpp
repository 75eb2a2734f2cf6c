// Linked into every test program of the Windows build: the test list that CTest reads under
// wine, and every other line, come out without a CR added before each LF.
#include "platform/windows/WinProcess.h"

namespace {

[[maybe_unused]] const bool binaryStandardStreams = (trelvane::useBinaryStandardStreams(), true);

} // namespace
