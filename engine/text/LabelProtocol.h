// The text interface of label nodes, through which menu items set and read a label's text.
#pragma once

#include <string>

namespace engine {

class LabelProtocol
{
public:
    virtual ~LabelProtocol() = default;
    virtual void setString(const std::string& label) = 0;
    virtual const std::string& getString() const = 0;
};

} // namespace engine
