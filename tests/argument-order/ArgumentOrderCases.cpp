// What the argument-order check (cmake/argument-order) refuses and what it lets through. Compiled on its own by
// CTest with clang's -verify: every refusal must be expected here, and nothing else may be refused. The expectations
// sit on the lines they are about, so the formatter leaves this file alone.
// clang-format off
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <utility>
#include <vector>

struct Vec2
{
    Vec2(float, float) {}
};
struct Reader
{
    int read() { return at++; }
    int peek() const { return at; }
    int at = 0;
};
struct Shape
{
    virtual ~Shape() = default;
    virtual int next() { return 0; }
};

void take(int, int) {}
int counter()
{
    static int n = 0;
    return n++;
}
std::mt19937 sharedRandom;
int globalDraw()
{
    return std::uniform_int_distribution<int>(0, 9)(sharedRandom);
}
int draw(std::mt19937& random)
{
    return int(random() % 7);
}
int peekAt(const Reader* reader)
{
    return reader->peek();
}
int pull(Reader* reader)
{
    return reader->read();
}

// The random trees of the focus tests drew this way.
struct TreeMaker
{
    std::mt19937 random;
    Reader reader;
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    Vec2 somewhere() { return Vec2(float(below(600)), float(below(600))); } // expected-error {{left to the compiler}} expected-note {{changes it too}}
    Vec2 size() { return Vec2(float(20 + below(300)), float(20 + below(300))); } // expected-error {{left to the compiler}} expected-note {{changes it too}}
    Vec2 inOrder() { return Vec2{float(below(3)), float(below(3))}; }
    Vec2 oneDraw() { return Vec2(float(below(3)), 1.0f); }
    Vec2 engine() { return Vec2(float(random()), float(random())); } // expected-error {{left to the compiler}} expected-note {{changes it too}}
    void reads() { take(reader.read(), reader.read()); } // expected-error {{left to the compiler}} expected-note {{changes it too}}
    void peeks() { take(reader.peek(), reader.peek()); }
    void typeAndPlace(Vec2 (*make)(int, Vec2), const int* types) { make(types[below(4)], somewhere()); } // expected-error {{left to the compiler}} expected-note {{changes it too}}
};

void locals(std::vector<int>& values, Reader& first, Reader& second, std::stringstream& stream, Shape& shape)
{
    std::mt19937 random(1);
    std::uniform_real_distribution<float> unit(0, 1);
    Vec2 a(unit(random), unit(random)); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    Vec2 b = Vec2(float(draw(random)), float(draw(random))); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    int i = 0;
    take(values[0], values[1]);
    take(values.front(), values.back());
    take(first.read(), second.read());
    take(std::rand(), std::rand()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    take(counter(), counter()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    take(globalDraw(), globalDraw()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    auto next = [&] { return i++; };
    take(next(), next()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    std::function<int()> call = [&] { return i++; };
    take(call(), call()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    const int difference = first.read() - first.read(); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    int x = 0;
    int y = 0;
    take((stream >> x, x), (stream >> y, y)); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    auto owned = std::make_unique<Reader>();
    take(owned->read(), owned->read()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    Reader* pointer = &first;
    take(pointer->read(), (*pointer).read()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    auto pair = std::make_pair(first.read(), first.read()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    take(std::get<0>(pair), std::get<1>(pair));
    std::vector<Vec2> points;
    points.emplace_back(unit(random), unit(random)); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    take([&] { return i++; }(), 0);
    take(peekAt(&first), peekAt(&first));
    take(pull(&first), pull(&first)); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    // A function that may be overridden is taken to change its object.
    take(shape.next(), shape.next()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    // Sequenced: the comma, the logical operators, the shifts.
    take((first.read(), first.read()), 0);
    const bool both = first.read() > 0 && first.read() > 0;
    std::ostringstream out;
    out << first.read() << first.read();
    (void)a;
    (void)b;
    (void)difference;
    (void)both;
}

struct Sink
{
    void set(int, int) {}
    void on(std::function<void()>, std::function<void()>) {}
};
struct Holder
{
    std::vector<int> items;
    // Non-const, and changes nothing.
    std::vector<int>& sub(int) { return items; }
    int count() { return int(items.size()); }
    void use(Sink& sink)
    {
        sink.set(sub(0).front(), sub(1).back());
        sink.set(count(), count());
        // Lambdas written as arguments run later, if ever.
        sink.on([&] { items.push_back(1); }, [&] { items.push_back(2); });
    }
};

void lambdas(std::mt19937& random, const std::vector<float>& values)
{
    auto at = [&](int i) { return values[size_t(i)]; };
    auto twice = [](double v) { return 2 * v; };
    take(int(at(0)), int(at(1)));
    take(int(twice(0)), int(twice(1)));
    auto drawA = [&] { return int(random() % 3); };
    auto drawB = [&] { return int(random() % 5); };
    take(drawA(), drawB()); // expected-error {{left to the compiler}} expected-note {{changes it too}}
    auto bump = [](int v) {
        v += 1;
        return v;
    };
    take(bump(1), bump(2));
    TreeMaker maker;
    take(maker.below(2), maker.below(3)); // expected-error {{left to the compiler}} expected-note {{changes it too}}
}
