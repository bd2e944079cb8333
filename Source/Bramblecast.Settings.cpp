/*
 * Compile-time check only: widening TRunTriggers beyond one byte stops the build.
 */
#include "Bramblecast.Settings.h"

static_assert(sizeof(TRunTriggers) == 1, "the run triggers are a set in one byte");
