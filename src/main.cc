#include "core/entry.h"

int main(int argc, char** argv) {
  kestrola::run_process(argc, argv);
}
