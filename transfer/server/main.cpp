// HVserver: one window until it is closed.
#include "TfmServer.h"

int main(int argc, char* argv[]) {
    return transfer::runProgram<hvserver::TfmServer>(argc, argv);
}
