// Prints the program's folder and its arguments as the Windows backends read them, one per
// line in UTF-8, for the tests to start from folders of any name.
#include "platform/windows/WinProcess.h"

#include <cstdio>
#include <string>

int main() {
    trelvane::useBinaryStandardStreams();
    std::string out = "folder=" + trelvane::programFolder() + "\n";
    for (const std::string& argument : trelvane::commandLineArguments()) {
        out += "arg=" + argument + "\n";
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    return 0;
}
