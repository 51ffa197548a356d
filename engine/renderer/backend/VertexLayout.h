// The layout of the vertex data of one render command: named attributes read from vertex buffer 0, and the stride.
#pragma once

#include "engine/renderer/backend/Types.h"

#include <string>
#include <unordered_map>

namespace engine::backend {

class VertexLayout
{
public:
    struct Attribute
    {
        std::string name;
        VertexFormat format = VertexFormat::FLOAT4;
        // Bytes from the start of a vertex.
        uint32_t offset = 0;
        // The shader input it feeds, as the program reports it.
        int location = -1;
        bool needToBeNormallized = false;
    };

    // Stores the attribute under its name, replacing an older one of that name.
    void setAttribute(const std::string& name, int location, VertexFormat format, uint32_t offset,
                      bool needToBeNormallized);
    void setLayout(uint32_t stride, VertexStepMode stepMode = VertexStepMode::VERTEX);

    // Their order has no meaning.
    const std::unordered_map<std::string, Attribute>& getAttributes() const { return _attributes; }
    uint32_t getStride() const { return _stride; }
    VertexStepMode getVertexStepMode() const { return _stepMode; }
    // A stride of 0 means no layout was set.
    bool isValid() const { return _stride != 0; }

private:
    std::unordered_map<std::string, Attribute> _attributes;
    uint32_t _stride = 0;
    VertexStepMode _stepMode = VertexStepMode::VERTEX;
};

} // namespace engine::backend
