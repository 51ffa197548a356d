// GoogleTest, GoogleMock and the standard headers most tests include, precompiled once per build for clang builds
// (cmake/Qelt.cmake). System headers only: the precompiled file then holds no path of the checkout, so a compiler
// cache shares the test objects made with it between clones.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
