// A director over the recording backend that knows the grid's program, with readers of what a grid hands the GPU.
#pragma once

#include "engine/actions/GridBase.h"
#include "engine/renderer/Shaders.h"
#include "engine/renderer/backend/ProgramCache.h"

#include "support/DirectorStage.h"

#include <cstring>
#include <vector>

namespace gridtest {

// x, y, z, u, v of one vertex as the vertex buffer holds it.
struct Record
{
    float x, y, z, u, v;
};

class GridStage : public testsupport::DirectorStage
{
protected:
    void SetUp() override
    {
        DirectorStage::SetUp();
        testsupport::FakeReflection textured;
        textured.vertexUniforms["u_MVPMatrix"] = testsupport::uniformAt(0, 64, 1, 0, true);
        textured.fragmentUniforms["u_texture"] = testsupport::uniformAt(0, 0);
        textured.attributes["a_position"] = {"a_position", 0, 4, 0};
        textured.attributes["a_texCoord"] = {"a_texCoord", 1, 2, 0};
        device.reflect(engine::shaders::positionTexture_vert, engine::shaders::positionTexture_frag, textured);
        engine::backend::ProgramCache::destroyInstance();
    }

    // The vertex and index buffers made most recently: those of the last grid made or recomputed.
    testsupport::RecordingBuffer* lastBuffer(engine::backend::BufferType type) const
    {
        for (auto it = device.buffers.rbegin(); it != device.buffers.rend(); ++it) {
            if ((*it)->getType() == type) {
                return *it;
            }
        }
        return nullptr;
    }

    std::vector<Record> lastVertices() const
    {
        const testsupport::RecordingBuffer* buffer = lastBuffer(engine::backend::BufferType::VERTEX);
        std::vector<Record> records(buffer != nullptr ? buffer->contents.size() / sizeof(Record) : 0);
        if (!records.empty()) {
            std::memcpy(records.data(), buffer->contents.data(), records.size() * sizeof(Record));
        }
        return records;
    }

    std::vector<uint16_t> lastIndices() const
    {
        const testsupport::RecordingBuffer* buffer = lastBuffer(engine::backend::BufferType::INDEX);
        std::vector<uint16_t> indices(buffer != nullptr ? buffer->contents.size() / 2 : 0);
        if (!indices.empty()) {
            std::memcpy(indices.data(), buffer->contents.data(), indices.size() * 2);
        }
        return indices;
    }
};

} // namespace gridtest
