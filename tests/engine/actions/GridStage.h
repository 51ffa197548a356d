// A director over the recording backend that knows the grid's program, with readers of what a grid hands the GPU.
#pragma once

#include "engine/actions/GridBase.h"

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
        device.reflectDrawingPrograms();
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
