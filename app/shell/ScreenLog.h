// A diagnostic overlay in the lower left of the window: recent log lines, newest at the bottom, each coloured by
// its level and gone after a timeout. Any thread may add or change lines; they become labels once per frame on the
// main thread.
#pragma once

#include "engine/scene/Layer.h"

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace engine {
class Label;
class Scene;
} // namespace engine

class ScreenLog;

// One line of the log, owned by it. Callers never hold one: they name a line by the id that ScreenLog::log gives.
class screenLogMessage
{
public:
    virtual ~screenLogMessage() = default;

    // Main thread, under the owner's mutex: creates the label when there is none (true); renews a label whose text
    // changed in place (false).
    bool checkLabel();

    ScreenLog* owner = nullptr;
    uint64_t id = 0;
    int level = 0;
    std::string text;
    uint64_t timestampMs = 0;
    engine::Label* label = nullptr;
    bool dirty = true;
};

class ScreenLog : public engine::Layer
{
public:
    // 0 names no line: nothing was recorded.
    using LineId = uint64_t;

    static constexpr int kMaxLines = 101;
    // The longest line kept, in bytes.
    static constexpr size_t kMaxLineLength = 8190;
    static constexpr int kZOrder = 1000;
    static constexpr int kUpdatePriority = 10000;

    // Allocated, initialised and autoreleased; null on failure. Main thread.
    static ScreenLog* create();

    void setFontFile(const std::string& fontFile);
    void setLevelMask(int levelMask);
    void setTimeoutSeconds(float seconds);
    // Main thread: moves the log from its current parent into the scene (none when null).
    void attachToScene(engine::Scene* scene);

    // Any thread. Records a line when the level is in the mask; 0 otherwise or for a null format.
    LineId log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    LineId logv(int level, const char* format, va_list arguments);
    // Any thread. Replaces the text of a line that is still shown and restarts its lifetime; a line that has gone
    // is left alone.
    void setMessageText(LineId line, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Any thread. Replaces the text of a line that is still shown; its lifetime runs on.
    void setText(LineId line, const std::string& text);
    // Any thread. Forgets every line; their labels leave with the next frame.
    void clearEntries();

    // Main thread: the per-frame step.
    void update(float delta) override;

    // Wall-clock milliseconds since the epoch.
    static uint64_t getTimeMs();
    // For tests: the clock the lines are stamped and expired by. Set it before any thread logs.
    void setClock(std::function<uint64_t()> clock);

    int getLevelMask() const;
    float getTimeoutMs() const;
    size_t getLineCount() const;
    // Main thread: the labels of the shown lines, oldest first (null for a line not yet drawn).
    std::vector<engine::Label*> getLabels() const;

    static engine::Color3B colourForLevel(int level);

    // Main thread, under the mutex: a label for the line's text, added to the log.
    engine::Label* createLabel(const screenLogMessage& line);

protected:
    ScreenLog();
    ~ScreenLog() override;

    void moveLabelsUp(size_t count);
    float lineStep() const;
    static std::string format(const char* format, va_list arguments);

    std::string _fontFile;
    int _levelMask = 0;
    float _timeoutMs = 5000.0f;
    std::list<std::unique_ptr<screenLogMessage>> _messages;
    mutable std::recursive_mutex _mutex;

private:
    // Labels of lines forgotten off the main thread, taken out of the scene by the next frame.
    std::vector<engine::Label*> _orphanLabels;
    LineId _nextId = 1;
    std::function<uint64_t()> _clock;
};
