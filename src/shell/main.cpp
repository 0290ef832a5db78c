#include "shell/VellumApp.h"

int main(int argc, char** argv) {
    return RunOstrel(argc, argv);
}
