/*
 * Hands the whole program to sanelo::run, which ends the process itself.
 */
#include "lib/run.hpp"

int main() { sanelo::run(); }
