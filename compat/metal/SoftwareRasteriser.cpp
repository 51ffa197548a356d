#include "compat/metal/SoftwareRasteriser.h"

#include <cstdlib>
#include <string>

namespace compat::mtl {

void configureSoftwareRasteriser()
{
    // An existing value, even an empty one, is the user's choice.
    ::setenv("LP_NUM_THREADS", std::to_string(kSoftwareRasteriserThreads).c_str(), 0);
}

} // namespace compat::mtl
