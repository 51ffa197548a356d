// Where a widget's image came from: the texture source, the name it was loaded by, and a property-list name.
#pragma once

#include <string>

namespace engine {

struct ResourceData
{
    int type = 0;
    std::string file;
    std::string plist;
};

} // namespace engine
