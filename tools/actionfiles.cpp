// Writes the Nemo action and the Dolphin service menu that start brindle from the given
// path, for installing beside the program: actionfiles BRINDLE NEMO_FILE DOLPHIN_FILE.
#include "extension/Registration.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

bool WriteText(const char* path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: actionfiles BRINDLE NEMO_FILE DOLPHIN_FILE\n");
        return 2;
    }
    const std::string brindle = argv[1];
    if (!WriteText(argv[2], extension::NemoActionText(brindle)) ||
        !WriteText(argv[3], extension::DolphinServiceMenuText(brindle))) {
        std::fprintf(stderr, "actionfiles: could not write the files\n");
        return 1;
    }
    return 0;
}
