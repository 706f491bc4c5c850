// Windows side of the platform layer.
#if defined(_WIN32)
#include "platform/platform.h"
#endif
