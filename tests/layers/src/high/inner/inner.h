#pragma once
// Allowed: its own folder sits under high, which it depends on.
#include "high/high.h"
#include "low/low.h"
