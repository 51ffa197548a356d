// The commands a command buffer records before it executes, stored by value one after another in blocks that are
// kept when the list is emptied: a frame records thousands of small commands, and a list reused from the frame
// before records them without a heap allocation each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace compat::mtl {

class CommandList
{
public:
    CommandList() = default;
    ~CommandList() { clear(); }
    CommandList(CommandList&& other) noexcept { swap(other); }
    CommandList& operator=(CommandList&& other) noexcept
    {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }
    CommandList(const CommandList&) = delete;
    CommandList& operator=(const CommandList&) = delete;

    // Stores a callable taking no arguments.
    template <typename Command> void push(Command&& command)
    {
        using Stored = std::decay_t<Command>;
        new (place<Stored>(0)) Stored(std::forward<Command>(command));
        commit();
    }
    // Stores a callable taking (const uint8_t* bytes, size_t length) together with a copy of the bytes.
    template <typename Command> void pushWithBytes(const void* bytes, size_t length, Command&& command)
    {
        using Stored = std::decay_t<Command>;
        void* object = place<Stored>(length);
        if (length != 0) {
            std::memcpy(payloadOf(pending_), bytes, length);
        }
        new (object) Stored(std::forward<Command>(command));
        commit();
    }

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // Bytes of storage held, used or not.
    size_t reservedBytes() const
    {
        size_t total = 0;
        for (const Block& block : blocks_) {
            total += block.capacity;
        }
        return total;
    }

    // Runs every command in the order stored, then destroys them all; the storage is kept.
    void runAll()
    {
        forEach([](Record* record) { record->run(record); });
        clear();
    }
    // Destroys the commands without running them; the storage is kept.
    void clear()
    {
        forEach([](Record* record) { record->destroy(record); });
        for (size_t i = 0; i <= current_ && i < blocks_.size(); ++i) {
            blocks_[i].used = 0;
        }
        current_ = 0;
        count_ = 0;
    }
    void swap(CommandList& other) noexcept
    {
        blocks_.swap(other.blocks_);
        std::swap(current_, other.current_);
        std::swap(count_, other.count_);
    }

private:
    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kBlockBytes = 32 * 1024;

    struct Record
    {
        void (*run)(Record*);
        void (*destroy)(Record*);
        uint32_t size;   // the whole record, aligned: the next one starts here
        uint32_t length; // payload bytes after the command
    };
    static constexpr size_t roundUp(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
    static constexpr size_t kHeader = (sizeof(Record) + kAlign - 1) / kAlign * kAlign;

    template <typename Stored> static Stored* objectOf(Record* record)
    {
        return std::launder(reinterpret_cast<Stored*>(reinterpret_cast<std::byte*>(record) + kHeader));
    }
    static uint8_t* payloadOf(Record* record)
    {
        return reinterpret_cast<uint8_t*>(record) + record->size - roundUp(record->length);
    }

    struct Block
    {
        std::unique_ptr<std::byte[]> bytes;
        size_t capacity = 0;
        size_t used = 0;
    };

    // Room for a record; the record is counted by commit() once its command is built.
    template <typename Stored> void* place(size_t length)
    {
        static_assert(alignof(Stored) <= kAlign, "a command aligned beyond max_align_t");
        const size_t size = kHeader + roundUp(sizeof(Stored)) + roundUp(length);
        if (blocks_.empty()) {
            blocks_.push_back(newBlock(size));
        }
        while (blocks_[current_].capacity - blocks_[current_].used < size) {
            ++current_;
            if (current_ == blocks_.size()) {
                blocks_.push_back(newBlock(size));
            } else if (blocks_[current_].capacity < size) {
                // Too small for this record: a larger one goes before it.
                blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(current_), newBlock(size));
            }
            blocks_[current_].used = 0;
        }
        Block& block = blocks_[current_];
        pending_ = reinterpret_cast<Record*>(block.bytes.get() + block.used);
        pending_->run = [](Record* record) {
            Stored& command = *objectOf<Stored>(record);
            if constexpr (std::is_invocable_v<Stored&, const uint8_t*, size_t>) {
                command(payloadOf(record), static_cast<size_t>(record->length));
            } else {
                command();
            }
        };
        pending_->destroy = [](Record* record) { objectOf<Stored>(record)->~Stored(); };
        pending_->size = static_cast<uint32_t>(size);
        pending_->length = static_cast<uint32_t>(length);
        return objectOf<Stored>(pending_);
    }
    void commit()
    {
        blocks_[current_].used += pending_->size;
        ++count_;
    }
    static Block newBlock(size_t atLeast)
    {
        const size_t capacity = atLeast > kBlockBytes ? roundUp(atLeast) : kBlockBytes;
        static_assert(__STDCPP_DEFAULT_NEW_ALIGNMENT__ >= kAlign);
        return Block{std::unique_ptr<std::byte[]>(new std::byte[capacity]), capacity, 0};
    }
    template <typename Visit> void forEach(Visit visit)
    {
        if (count_ == 0) {
            return;
        }
        for (size_t i = 0; i <= current_; ++i) {
            Block& block = blocks_[i];
            for (size_t at = 0; at < block.used;) {
                auto* record = reinterpret_cast<Record*>(block.bytes.get() + at);
                at += record->size;
                visit(record);
            }
        }
    }

    std::vector<Block> blocks_;
    size_t current_ = 0; // blocks after it are empty
    size_t count_ = 0;
    Record* pending_ = nullptr;
};

} // namespace compat::mtl
