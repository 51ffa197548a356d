/*
 * Keeps the log's lines in a list guarded by a recursive mutex. The log, logv, setMessageText,
 * setText and clearEntries methods touch only that text data and may run on any thread. Once a
 * frame on the main thread, update frees labels left by clearEntries, gives new or changed lines
 * labels, and drops lines that are too old or too many. Each new label starts 0.2 of the window
 * height up and lifts every older label one step, so the newest line sits lowest.
 */
#include "app/shell/ScreenLog.h"

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/text/Label.h"

#include <sys/time.h>

#include <cstdio>
#include <new>

using engine::Vec2;

namespace {

float visibleHeight()
{
    return engine::Director::getInstance()->getVisibleSize().height;
}

} // namespace

bool screenLogMessage::checkLabel()
{
    // A new line's label starts at the bottom spot; true tells update to lift every older label by
    // one step.
    if (label == nullptr) {
        label = owner->createLabel(*this);
        dirty = false;
        return true;
    }
    if (dirty) {
        // The replacement takes the old label's position, so a line edited in place keeps its slot
        // in the column.
        const Vec2 position = label->getPosition();
        label->removeFromParentAndCleanup(true);
        label = owner->createLabel(*this);
        if (label != nullptr) {
            label->setPosition(position);
        }
        dirty = false;
    }
    return false;
}

ScreenLog* ScreenLog::create()
{
    auto* log = new (std::nothrow) ScreenLog();
    if (log != nullptr && log->init()) {
        log->autorelease();
        return log;
    }
    delete log;
    return nullptr;
}

ScreenLog::ScreenLog() : _clock(&ScreenLog::getTimeMs)
{
    // After the ordinary updates of each frame, so lines logged during the frame show in it.
    engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, kUpdatePriority, false);
}

ScreenLog::~ScreenLog()
{
    engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
    // The labels are children of the layer and go with it.
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _messages.clear();
    _orphanLabels.clear();
}

void ScreenLog::setFontFile(const std::string& fontFile)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _fontFile = fontFile;
}

void ScreenLog::setLevelMask(int levelMask)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _levelMask = levelMask;
}

void ScreenLog::setTimeoutSeconds(float seconds)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _timeoutMs = seconds * 1000.0f;
}

void ScreenLog::setClock(std::function<uint64_t()> clock)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    _clock = std::move(clock);
}

int ScreenLog::getLevelMask() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _levelMask;
}

float ScreenLog::getTimeoutMs() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _timeoutMs;
}

size_t ScreenLog::getLineCount() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    return _messages.size();
}

std::vector<engine::Label*> ScreenLog::getLabels() const
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    std::vector<engine::Label*> labels;
    labels.reserve(_messages.size());
    for (const auto& line : _messages) {
        labels.push_back(line->label);
    }
    return labels;
}

void ScreenLog::attachToScene(engine::Scene* scene)
{
    // Taking the log out of its parent must not free it on the way to the new one.
    retain();
    if (getParent() != nullptr) {
        removeFromParentAndCleanup(false);
    }
    if (scene != nullptr) {
        scene->addChild(this, kZOrder);
    }
    release();
}

std::string ScreenLog::format(const char* format, va_list arguments)
{
    // Every call formats into its own text, so logs on different threads never share a buffer.
    va_list measuring;
    // Measuring with a null buffer uses up a va_list, so it reads a copy and leaves arguments for
    // the real write.
    va_copy(measuring, arguments);
    const int needed = std::vsnprintf(nullptr, 0, format, measuring);
    va_end(measuring);
    // A format error and an empty result both give empty text.
    if (needed <= 0) {
        return std::string();
    }
    // For 10,000 bytes wanted, length is 8,190; the buffer of 8,191 holds that plus the
    // terminator, which the resize drops.
    const size_t length = std::min(static_cast<size_t>(needed), kMaxLineLength);
    std::string text(length + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, arguments);
    text.resize(length);
    return text;
}

ScreenLog::LineId ScreenLog::log(int level, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const LineId id = logv(level, format, arguments);
    va_end(arguments);
    return id;
}

ScreenLog::LineId ScreenLog::logv(int level, const char* format, va_list arguments)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Levels are bits tested against the mask, which starts at 0, so nothing is kept until
    // setLevelMask; level 8 with mask 12 is kept.
    if (format == nullptr || (level & _levelMask) == 0) {
        return 0;
    }
    auto line = std::make_unique<screenLogMessage>();
    line->owner = this;
    // Ids count up from 1, so 0 never names a line; the label comes with the next update.
    line->id = _nextId++;
    line->level = level;
    line->text = ScreenLog::format(format, arguments);
    line->timestampMs = _clock();
    const LineId id = line->id;
    _messages.push_back(std::move(line));
    return id;
}

void ScreenLog::setMessageText(LineId id, const char* format, ...)
{
    if (format == nullptr) {
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (auto& line : _messages) {
        if (line->id == id) {
            va_list arguments;
            va_start(arguments, format);
            line->text = ScreenLog::format(format, arguments);
            va_end(arguments);
            line->dirty = true;
            line->timestampMs = _clock();
            return;
        }
    }
}

void ScreenLog::setText(LineId id, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    for (auto& line : _messages) {
        if (line->id == id) {
            line->text = text.substr(0, kMaxLineLength);
            line->dirty = true;
            return;
        }
    }
}

void ScreenLog::clearEntries()
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Labels belong to the scene, which only the main thread may change.
    for (auto& line : _messages) {
        if (line->label != nullptr) {
            _orphanLabels.push_back(line->label);
        }
    }
    _messages.clear();
}

engine::Color3B ScreenLog::colourForLevel(int level)
{
    switch (level) {
    // Only these exact values get their own colours; any other, including a combination of bits,
    // is red.
    case 4:
        return engine::Color3B(255, 127, 32);
    case 8:
        return engine::Color3B(32, 255, 32);
    case 16:
    case 32:
        return engine::Color3B(255, 255, 255);
    default:
        return engine::Color3B(255, 32, 32);
    }
}

float ScreenLog::lineStep() const
{
    // Equals the font size createLabel uses, so each step is one font size: a window 1,000 high
    // gives 19.
    return visibleHeight() / 50.0f - 1.0f;
}

engine::Label* ScreenLog::createLabel(const screenLogMessage& line)
{
    const float h = visibleHeight();
    const float fontSize = h / 50.0f - 1.0f;
    engine::Label* label = nullptr;
    // A missing or unset font file falls back to a system font, which is passed the same name.
    if (!_fontFile.empty() && engine::FileUtils::getInstance()->isFileExist(_fontFile)) {
        label = engine::Label::createWithTTF(line.text, _fontFile, fontSize, engine::Size::ZERO,
                                             engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    } else {
        label = engine::Label::createWithSystemFont(line.text, _fontFile, fontSize, engine::Size::ZERO,
                                                    engine::TextHAlignment::LEFT, engine::TextVAlignment::TOP);
    }
    if (label == nullptr) {
        return nullptr;
    }
    label->setAnchorPoint(Vec2::ZERO);
    label->setColor(colourForLevel(line.level));
    label->setPosition(Vec2(2.0f, 0.2f * h));
    addChild(label);
    return label;
}

void ScreenLog::moveLabelsUp(size_t count)
{
    const float step = lineStep();
    size_t i = 0;
    for (auto& line : _messages) {
        if (i++ >= count) {
            break;
        }
        if (line->label != nullptr) {
            line->label->setPositionY(line->label->getPositionY() + step);
        }
    }
}

void ScreenLog::update(float /*delta*/)
{
    std::lock_guard<std::recursive_mutex> lock(_mutex);
    // Labels of lines cleared on other threads leave here, the main thread's first chance to
    // change the scene.
    for (engine::Label* label : _orphanLabels) {
        label->removeFromParentAndCleanup(true);
    }
    _orphanLabels.clear();

    size_t index = 0;
    for (auto& line : _messages) {
        if (line->checkLabel()) {
            moveLabelsUp(index);
        }
        ++index;
    }

    // Newest first: the 101 newest lines that have not timed out stay.
    const uint64_t now = _clock();
    size_t count = 0;
    // The walk runs newest to oldest; erase returns the next newer line, and the decrement at the
    // top then steps past the erased one.
    for (auto it = _messages.end(); it != _messages.begin();) {
        --it;
        screenLogMessage& line = **it;
        // The now > timestamp test keeps a clock that went back from wrapping the difference; with
        // 5,000 ms, a line stamped at 1,000 expires at 6,001.
        const bool expired = now > line.timestampMs && static_cast<float>(now - line.timestampMs) > _timeoutMs;
        // count rises for every line visited, erased or not, so a line goes once 101 newer lines
        // come before it in the walk.
        if (count > static_cast<size_t>(kMaxLines - 1) || expired) {
            if (line.label != nullptr) {
                line.label->removeFromParentAndCleanup(true);
            }
            it = _messages.erase(it);
        }
        ++count;
    }
}

uint64_t ScreenLog::getTimeMs()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    // The microsecond part is truncated to whole milliseconds: 1.9999 s gives 1,999.
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_usec) / 1000u;
}
