// Not a header of high (FLAT): belongs to inner, so this include is allowed.
#include "high/inner/inner.h"
