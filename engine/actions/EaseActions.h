// Eases: wrappers that run an interval action over its own duration while reshaping its progress through a curve.
#pragma once

#include "engine/actions/Action.h"

namespace engine {

// Passes its progress to the inner action unchanged; the concrete eases reshape it first.
class ActionEase : public ActionInterval
{
public:
    // Null without an inner action. The ease takes the inner action's duration as it is now.
    bool initWithAction(ActionInterval* action);

    ~ActionEase() override;

    // Logs and starts nothing without a target or an inner action.
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

    // Not retained for the caller.
    virtual ActionInterval* getInnerAction();

protected:
    ActionEase() = default;

    ActionInterval* _inner = nullptr;
};

// An ease with a rate; the plain one passes its progress through unchanged and has neither clone nor reverse.
class EaseRateAction : public ActionEase
{
public:
    static EaseRateAction* create(ActionInterval* action, float rate);
    bool initWithAction(ActionInterval* action, float rate);

protected:
    EaseRateAction() = default;

    float _rate = 0.0f;
};

// The elastic eases: a curve that overshoots and swings around its end (in, out) or both ends (in-out).
class EaseElastic : public ActionEase
{
public:
    bool initWithAction(ActionInterval* action, float period = 0.3f);

    EaseElastic* clone() const override = 0;
    EaseElastic* reverse() const override = 0;

protected:
    EaseElastic() = default;

    float _period = 0.3f;
};

// A concrete ease without parameter: create, clone, reverse (an ease of the class its curve mirrors) and update.
#define ENGINE_DECLARE_EASE(Name)                                                                                      \
    class Name : public ActionEase                                                                                     \
    {                                                                                                                  \
    public:                                                                                                            \
        static Name* create(ActionInterval* action);                                                                   \
        Name* clone() const override;                                                                                  \
        ActionEase* reverse() const override;                                                                          \
        void update(float t) override;                                                                                 \
                                                                                                                       \
    protected:                                                                                                         \
        Name() = default;                                                                                              \
    };

ENGINE_DECLARE_EASE(EaseExponentialIn)
ENGINE_DECLARE_EASE(EaseExponentialOut)
ENGINE_DECLARE_EASE(EaseExponentialInOut)
ENGINE_DECLARE_EASE(EaseSineIn)
ENGINE_DECLARE_EASE(EaseSineOut)
ENGINE_DECLARE_EASE(EaseSineInOut)
ENGINE_DECLARE_EASE(EaseBounceIn)
ENGINE_DECLARE_EASE(EaseBounceOut)
ENGINE_DECLARE_EASE(EaseBounceInOut)
ENGINE_DECLARE_EASE(EaseBackIn)
ENGINE_DECLARE_EASE(EaseBackOut)
ENGINE_DECLARE_EASE(EaseBackInOut)
ENGINE_DECLARE_EASE(EaseQuadraticActionIn)
ENGINE_DECLARE_EASE(EaseQuadraticActionOut)
ENGINE_DECLARE_EASE(EaseQuadraticActionInOut)
ENGINE_DECLARE_EASE(EaseQuarticActionIn)
ENGINE_DECLARE_EASE(EaseQuarticActionOut)
ENGINE_DECLARE_EASE(EaseQuarticActionInOut)
ENGINE_DECLARE_EASE(EaseQuinticActionIn)
ENGINE_DECLARE_EASE(EaseQuinticActionOut)
ENGINE_DECLARE_EASE(EaseQuinticActionInOut)
ENGINE_DECLARE_EASE(EaseCircleActionIn)
ENGINE_DECLARE_EASE(EaseCircleActionOut)
ENGINE_DECLARE_EASE(EaseCircleActionInOut)
ENGINE_DECLARE_EASE(EaseCubicActionIn)
ENGINE_DECLARE_EASE(EaseCubicActionOut)
ENGINE_DECLARE_EASE(EaseCubicActionInOut)

#undef ENGINE_DECLARE_EASE

// The rate eases: t to the power rate (in), 1 / rate (out), or rate on both halves (in-out). Each reverses to its
// own class with the rate inverted.
#define ENGINE_DECLARE_RATE_EASE(Name)                                                                                 \
    class Name : public EaseRateAction                                                                                 \
    {                                                                                                                  \
    public:                                                                                                            \
        static Name* create(ActionInterval* action, float rate);                                                       \
        Name* clone() const override;                                                                                  \
        Name* reverse() const override;                                                                                \
        void update(float t) override;                                                                                 \
                                                                                                                       \
    protected:                                                                                                         \
        Name() = default;                                                                                              \
    };

ENGINE_DECLARE_RATE_EASE(EaseIn)
ENGINE_DECLARE_RATE_EASE(EaseOut)
ENGINE_DECLARE_RATE_EASE(EaseInOut)

#undef ENGINE_DECLARE_RATE_EASE

// A period of 0 stands for the default period: the curves would divide by it.
#define ENGINE_DECLARE_ELASTIC_EASE(Name)                                                                              \
    class Name : public EaseElastic                                                                                    \
    {                                                                                                                  \
    public:                                                                                                            \
        static Name* create(ActionInterval* action, float period = 0.3f);                                              \
        Name* clone() const override;                                                                                  \
        EaseElastic* reverse() const override;                                                                         \
        void update(float t) override;                                                                                 \
                                                                                                                       \
    protected:                                                                                                         \
        Name() = default;                                                                                              \
    };

ENGINE_DECLARE_ELASTIC_EASE(EaseElasticIn)
ENGINE_DECLARE_ELASTIC_EASE(EaseElasticOut)
ENGINE_DECLARE_ELASTIC_EASE(EaseElasticInOut)

#undef ENGINE_DECLARE_ELASTIC_EASE

// A cubic Bézier progress curve through four control values. Until they are set it is the straight line
// 0, 1/3, 2/3, 1.
class EaseBezierAction : public ActionEase
{
public:
    static EaseBezierAction* create(ActionInterval* action);

    EaseBezierAction* clone() const override;
    // The reversed inner action with the control values in the opposite order.
    EaseBezierAction* reverse() const override;
    void update(float t) override;

    virtual void setBezierParameters(float p0, float p1, float p2, float p3);

protected:
    EaseBezierAction() = default;

    float _p0 = 0.0f;
    float _p1 = 1.0f / 3.0f;
    float _p2 = 2.0f / 3.0f;
    float _p3 = 1.0f;
};

} // namespace engine
