/*
 * Flushes C++ and C streams by hand, since _Exit skips exit handlers.
 */
#include "processexit.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>

void leaveProcess(int status)
{
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    std::_Exit(status);
}
