/*
 * Passes the arguments and environment block on to run_process unchanged.
 */
#include "run_process.h"

int main(int argc, char** argv, char** environment) {
  kestrola::run_process(argc, argv, environment);
}
