// One compiled shader stage; immutable after construction.
#pragma once

#include "engine/base/Ref.h"
#include "engine/renderer/backend/Types.h"

namespace engine::backend {

class ShaderModule : public Ref
{
public:
    ShaderStage getShaderStage() const { return _stage; }

protected:
    explicit ShaderModule(ShaderStage stage) : _stage(stage) {}

    ShaderStage _stage;
};

} // namespace engine::backend
