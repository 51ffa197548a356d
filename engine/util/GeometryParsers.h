// Readers of the point, size and rectangle texts of property lists: "{x,y}", "{w,h}" and "{{x,y},{w,h}}".
#pragma once

#include "engine/util/Rect.h"
#include "engine/util/Size.h"
#include "engine/util/Vec2.h"

#include <string>
#include <vector>

namespace engine {

// Malformed text gives the zero value; pieces that are not numbers read as 0.
Vec2 PointFromString(const std::string& str);
Size SizeFromString(const std::string& str);
Rect RectFromString(const std::string& str);

// True when the text between the first "{" and the first "}" is two non-empty pieces split by one ",", which then
// replace the contents of strs. Text outside the braces is ignored and no white space is removed.
bool splitWithForm(const std::string& content, std::vector<std::string>& strs);

} // namespace engine
