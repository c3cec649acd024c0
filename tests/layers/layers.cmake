# Three subsystems, lowest first: low, high (on low), inner (src/high/inner, on high).
set(CORVID_LAYERS low;high;inner)
set(CORVID_LAYER_DIR_low src/low)
set(CORVID_LAYER_DEPS_low )
set(CORVID_LAYER_DIR_high src/high)
set(CORVID_LAYER_FLAT_high TRUE)
set(CORVID_LAYER_DEPS_high low)
set(CORVID_LAYER_DIR_inner src/high/inner)
set(CORVID_LAYER_DEPS_inner high)
