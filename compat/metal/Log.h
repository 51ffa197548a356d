// One-line failure reports of the layer and the translator, written to stderr.
#pragma once

#include <string_view>

namespace compat::mtl {

// Writes "compat: <operation>: <message>" as one line; line breaks inside the message become " | ".
void logFailure(std::string_view operation, std::string_view message);

} // namespace compat::mtl
