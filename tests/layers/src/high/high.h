#pragma once
// Allowed: down a layer, and a system header.
#include "low/low.h"
#include <string>
