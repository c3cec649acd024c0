#pragma once
// Reaches up a layer: the check must refuse this include.
#include "high/high.h"
#include <vector>
