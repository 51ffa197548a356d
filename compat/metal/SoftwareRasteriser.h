// Settings for Mesa's software rasteriser (llvmpipe), which draws wherever there is no GPU: virtual machines, remote
// desktops, many lab PCs. They must be in place before GLFW opens the display, as the driver reads them once.
#pragma once

namespace compat::mtl {

// Rasteriser threads used when the user has not chosen a number (LP_NUM_THREADS). Mesa starts one per core; for a
// window of about a megapixel, handing each frame to eight threads costs more in waking and waiting than they save:
// the running scope took 1.4-1.6 cores with eight and 1.2 with two, at the same frame rate.
inline constexpr int kSoftwareRasteriserThreads = 2;

// Sets LP_NUM_THREADS to kSoftwareRasteriserThreads unless it is already set. Drivers other than llvmpipe ignore it.
void configureSoftwareRasteriser();

} // namespace compat::mtl
