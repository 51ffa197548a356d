// The standard headers the libraries include most, precompiled once for the ThreadSanitizer build's library objects
// (cmake/Qelt.cmake), where parsing them was most of each object's compile. Only that build uses it: the other
// builds compile every library object as it is written, so an include a source forgets still fails there.
#include <algorithm>
#include <array>
#include <atomic>
#include <cfloat>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>
