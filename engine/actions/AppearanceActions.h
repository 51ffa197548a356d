// Interval actions that change how a node looks: scale, blink, fade, tint, and the delay that changes nothing.
#pragma once

#include "engine/actions/Action.h"
#include "engine/util/Color.h"

#include <cstdint>

namespace engine {

// Brings the three scale factors to fixed values.
class ScaleTo : public ActionInterval
{
public:
    static ScaleTo* create(float duration, float s);
    static ScaleTo* create(float duration, float sx, float sy);
    static ScaleTo* create(float duration, float sx, float sy, float sz);

    bool initWithDuration(float duration, float s);
    bool initWithDuration(float duration, float sx, float sy);
    bool initWithDuration(float duration, float sx, float sy, float sz);

    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleTo() = default;

    float _startScaleX = 0.0f, _startScaleY = 0.0f, _startScaleZ = 0.0f;
    // The end scales; a ScaleBy keeps its factors here.
    float _endScaleX = 0.0f, _endScaleY = 0.0f, _endScaleZ = 0.0f;
    float _deltaX = 0.0f, _deltaY = 0.0f, _deltaZ = 0.0f;
};

// Multiplies the three scale factors found at start.
class ScaleBy : public ScaleTo
{
public:
    static ScaleBy* create(float duration, float s);
    static ScaleBy* create(float duration, float sx, float sy);
    static ScaleBy* create(float duration, float sx, float sy, float sz);

    ScaleBy* clone() const override;
    ScaleBy* reverse() const override;
    void startWithTarget(Node* target) override;

protected:
    ScaleBy() = default;
};

// Hides and shows the node a number of times, each blink an invisible half then a visible half.
class Blink : public ActionInterval
{
public:
    // Null, with a log line, for a negative count.
    static Blink* create(float duration, int blinks);
    bool initWithDuration(float duration, int blinks);

    Blink* clone() const override;
    Blink* reverse() const override;
    void startWithTarget(Node* target) override;
    // Gives the node back the visibility it had at start.
    void stop() override;
    void update(float t) override;

protected:
    Blink() = default;

    int _times = 0;
    bool _originalState = false;
};

// Brings the node's own opacity to a value.
class FadeTo : public ActionInterval
{
public:
    static FadeTo* create(float duration, uint8_t opacity);
    bool initWithDuration(float duration, uint8_t opacity);

    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

    uint8_t getStartOpacity() const { return _fromOpacity; }
    // Whether a start has read the start opacity from a node.
    bool hasStartOpacity() const { return _startOpacityRead; }

protected:
    FadeTo() = default;
    // The opacity a linked fade goes back to: the link's start opacity once it has read one, else the default.
    static uint8_t linkedOpacity(const FadeTo* link, uint8_t fallback);

    uint8_t _toOpacity = 0;
    uint8_t _fromOpacity = 0;
    bool _startOpacityRead = false;
};

// The fades to full and to no opacity. A fade made by another fade's reverse goes back to where that one started:
// it keeps the other one alive through a counted reference.
class FadeIn : public FadeTo
{
public:
    static FadeIn* create(float duration);

    FadeIn* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    // Any fade, or null; retained.
    void setReverseAction(FadeTo* action);

    ~FadeIn() override;

protected:
    FadeIn() = default;

    FadeTo* _reverseAction = nullptr;
};

class FadeOut : public FadeTo
{
public:
    static FadeOut* create(float duration);

    FadeOut* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void setReverseAction(FadeTo* action);

    ~FadeOut() override;

protected:
    FadeOut() = default;

    FadeTo* _reverseAction = nullptr;
};

// Brings the node's own colour to a colour.
class TintTo : public ActionInterval
{
public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    static TintTo* create(float duration, const Color3B& color);
    bool initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue);

    TintTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    TintTo() = default;

    Color3B _to;
    Color3B _from;
};

// Adds to each colour channel; a channel that leaves 0..255 wraps around.
class TintBy : public ActionInterval
{
public:
    static TintBy* create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);
    bool initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);

    TintBy* clone() const override;
    TintBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    TintBy() = default;

    int16_t _deltaR = 0, _deltaG = 0, _deltaB = 0;
    int16_t _fromR = 0, _fromG = 0, _fromB = 0;
};

// Takes its duration and changes nothing.
class DelayTime : public ActionInterval
{
public:
    static DelayTime* create(float duration);

    DelayTime* clone() const override;
    DelayTime* reverse() const override;
    void update(float) override {}

protected:
    DelayTime() = default;
};

} // namespace engine
