// HVclient: one window until it is closed.
#include "TfmClient.h"

int main(int argc, char* argv[]) {
    return transfer::runProgram<hvclient::TfmClient>(argc, argv);
}
