#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

// A small runner for the core's tests. It needs nothing but the standard
// library, so the same tests run wherever the core builds: in a build without
// Qt (STRATAVUE_BUILD_GUI=OFF) as in those of the window, on Linux and for
// Windows under Wine.
namespace stratavue::check {

struct Case {
    const char* name;
    std::function<void()> body;
};

std::vector<Case>& cases();

struct Registration {
    Registration(const char* name, std::function<void()> body)
    {
        cases().push_back({ name, std::move(body) });
    }
};

// Thrown by a failed check; ends the case, the runner goes on with the next.
struct Failure {
    std::string message;
};
// Thrown by skip(); the case counts as skipped, not failed.
struct Skipped {
    std::string reason;
};

[[noreturn]] void fail(const char* file, int line, const std::string& message);
[[noreturn]] void skip(const std::string& reason);

// Declared together before any is defined, so each finds the others.
template <typename Value> void show(std::ostream& out, const Value& value);
template <typename Value> void show(std::ostream& out, const std::optional<Value>& value);
template <typename Value> void show(std::ostream& out, const std::vector<Value>& values);

template <typename Value> void show(std::ostream& out, const Value& value)
{
    out << value;
}
inline void show(std::ostream& out, const std::string& text)
{
    out << '"' << text << '"';
}
template <typename Value> void show(std::ostream& out, const std::optional<Value>& value)
{
    if (value)
        show(out, *value);
    else
        out << "(none)";
}
template <typename Value> void show(std::ostream& out, const std::vector<Value>& values)
{
    out << '{';
    for (std::size_t index = 0; index < values.size(); ++index) {
        out << (index > 0 ? ", " : "");
        show(out, values[index]);
    }
    out << '}';
}

template <typename Left, typename Right>
void equal(const Left& actual, const Right& expected, const char* text, const char* file, int line,
    const std::string& context)
{
    if (actual == expected)
        return;
    std::ostringstream message;
    message << text << "\n    actual:   ";
    show(message, actual);
    message << "\n    expected: ";
    show(message, expected);
    if (!context.empty())
        message << "\n    case:     " << context;
    fail(file, line, message.str());
}

} // namespace stratavue::check

#define CORE_TEST_JOIN2(a, b) a##b
#define CORE_TEST_JOIN(a, b) CORE_TEST_JOIN2(a, b)
#define CORE_TEST(name)                                                                            \
    static void name();                                                                            \
    static const stratavue::check::Registration CORE_TEST_JOIN(registration_, name)(#name, name);  \
    static void name()

#define CHECK(condition)                                                                           \
    ((condition) ? static_cast<void>(0)                                                            \
                 : stratavue::check::fail(__FILE__, __LINE__, "CHECK(" #condition ")"))
// The last argument names the row of a table of cases in the failure message.
#define CHECK_EQ(actual, expected, context)                                                        \
    stratavue::check::equal(                                                                       \
        (actual), (expected), #actual " == " #expected, __FILE__, __LINE__, (context))
