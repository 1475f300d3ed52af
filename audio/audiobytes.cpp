#include "audiobytes.h"
