// pkxarc and arce: the same program under the two names the shell looks for.
#include "processor/processor.h"

int main(int argc, char** argv) { return zk::processor::ProcessorMain(argc, argv); }
