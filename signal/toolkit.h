#pragma once

// Random integer in [min, max], both included, from the program's shared
// pseudo-random source (qrand), which is never seeded here.
int randomInteger(int min, int max);
