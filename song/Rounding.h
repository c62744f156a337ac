// The song layer's rounding is the program's one rounding (shared/Rounding.h).
#pragma once
#include "shared/Rounding.h"
