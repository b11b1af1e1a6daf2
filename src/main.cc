#include "run_process.h"

int main(int argc, char** argv) {
  kestrola::run_process(argc, argv);
}
