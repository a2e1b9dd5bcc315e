#pragma once

// Text from outside (interface names, firmware designations, names from the
// input files) is printed through hex_escape: a byte that could steer a
// terminal becomes "\xNN" (lower-case hex), so nobody who controls a name
// can move the cursor, retitle the terminal, forge a row or turn the text
// around. Those are the C0 controls and DEL; the C1 controls, both as the
// bytes 0x80-0x9F outside a UTF-8 character and as the characters
// U+0080-U+009F; and the bidirectional overrides and isolates U+202A-U+202E
// and U+2066-U+2069 (a character is escaped byte by byte). Every other
// byte, UTF-8 included, stays. Text without such bytes comes back
// unchanged.
//
// Formats that have their own rules (udev's encoded values, the capture
// manifest's words) keep their own set of bytes and escape every other.
//
// print_escaped, format_escaped and the message lines (text/messages.h)
// are printf whose text arguments are escaped: the format is the program's
// own and printed as it stands, line feeds included; every text argument
// (const char *, std::string, std::string_view, a table's char field) is
// escaped before snprintf sees it, so a width pads the text as printed,
// escapes counted. A piece of a text is given as a std::string_view for %s
// (no "%.*s": the escape must know where the piece ends). A single char is
// refused at compile time: give it as std::string_view(&c, 1) for %s. The
// compiler checks the format against the arguments as it checks printf's.

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace velm::text {

inline bool is_control_byte(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A byte that a format writes as it is.
using KeptByte = bool (*)(unsigned char);

// The text as it may be printed.
std::string hex_escape(std::string_view text);

// The same, appended to `out`: a row of many texts needs no string for each.
void append_hex_escaped(std::string &out, std::string_view text);

// For a format with its own rules: every byte `kept` refuses becomes "\xNN".
std::string hex_escape(std::string_view text, KeptByte kept);

// The same as hex_escape(text) into a fixed buffer, always NUL-terminated;
// an escape sequence that does not fit whole is left out with everything
// after it. Returns `dst`.
const char *hex_escape(char *dst, size_t size, std::string_view text);

// True when hex_escape changes the text.
bool has_control_bytes(std::string_view text);

// For messages: the text escaped, in double quotes.
std::string quoted(std::string_view text);

// The byte's two lower-case hex digits, for formats that write their own
// escape around them (JSON's \u00NN).
void append_hex_digits(std::string &out, unsigned char byte);

// How many bytes at the start of `text` are ASCII from 0x20 up and neither
// `stop` nor `other_stop`: what an escape hands on as it is (the
// terminal's stops at DEL, JSON's at a quote and a backslash). Looks at
// eight bytes at a time; most texts are plain all through.
size_t plain_ascii_prefix(std::string_view text, unsigned char stop, unsigned char other_stop);

namespace detail {

// The proof that the compiler checked a format (VELM_FORMAT_CHECKED below).
struct FormatChecked {};

// Declared for the compiler's format check only; never called.
int printf_shape(const char *format, ...) __attribute__((format(printf, 1, 2)));
const char *printf_shape_arg(std::string_view text);
template <typename T>
    requires(!std::is_convertible_v<const T &, std::string_view>)
const T &printf_shape_arg(const T &value);

// snprintf into a string.
std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

// An argument as snprintf gets it: text escaped, kept alive for the call.
template <typename T>
auto held_argument(const T &arg) {
    if constexpr (std::is_array_v<T>) {
        // A table's field: up to its terminator or its end.
        return hex_escape(std::string_view(arg, strnlen(arg, std::extent_v<T>)));
    } else if constexpr (std::is_convertible_v<const T &, const char *>) {
        const char *text = arg;
        return text != nullptr ? hex_escape(text) : std::string("(null)");
    } else if constexpr (std::is_convertible_v<const T &, std::string_view>) {
        return hex_escape(std::string_view(arg));
    } else {
        static_assert(!std::is_same_v<T, char>, "a char is printed as text: std::string_view(&c, 1) for %s");
        return arg;
    }
}

inline const char *passed(const std::string &text) { return text.c_str(); }
template <typename T>
const T &passed(const T &value) {
    return value;
}

}  // namespace detail

template <typename... Args>
std::string format_escaped(detail::FormatChecked, const char *format, const Args &...args) {
    auto held = std::make_tuple(detail::held_argument(args)...);
    return std::apply(
        [format](const auto &...arg) {
            // The caller's format was checked where it was written.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
            return detail::format_text(format, detail::passed(arg)...);
#pragma GCC diagnostic pop
        },
        held);
}

// Written to `out` in one piece; false when the write failed.
template <typename... Args>
bool print_escaped(FILE *out, detail::FormatChecked checked, const char *format, const Args &...args) {
    std::string text = (format_escaped)(checked, format, args...);
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

}  // namespace velm::text

// The compiler's printf check of a format and its arguments, every text
// argument taken for a C string; evaluates nothing.
#define VELM_FORMAT_CHECKED(format, ...)                                                                          \
    (static_cast<void>(sizeof(::velm::text::detail::printf_shape(format VELM_SHAPE_ARGS(__VA_ARGS__)))),           \
     ::velm::text::detail::FormatChecked{})
#define VELM_SHAPE_ARGS(...) __VA_OPT__(VELM_EXPAND(VELM_SHAPE_ARGS_STEP(__VA_ARGS__)))
#define VELM_SHAPE_ARGS_STEP(first, ...) \
    , ::velm::text::detail::printf_shape_arg(first) __VA_OPT__(VELM_SHAPE_ARGS_AGAIN VELM_PARENS(__VA_ARGS__))
#define VELM_SHAPE_ARGS_AGAIN() VELM_SHAPE_ARGS_STEP
#define VELM_PARENS ()
// Rescans enough for 64 arguments.
#define VELM_EXPAND(...) VELM_EXPAND3(VELM_EXPAND3(VELM_EXPAND3(VELM_EXPAND3(__VA_ARGS__))))
#define VELM_EXPAND3(...) VELM_EXPAND2(VELM_EXPAND2(VELM_EXPAND2(VELM_EXPAND2(__VA_ARGS__))))
#define VELM_EXPAND2(...) VELM_EXPAND1(VELM_EXPAND1(VELM_EXPAND1(VELM_EXPAND1(__VA_ARGS__))))
#define VELM_EXPAND1(...) __VA_ARGS__

// format_escaped(format, args...) and print_escaped(out, format, args...)
// as they are called: the check, then the templates above.
#define format_escaped(...) format_escaped(VELM_FORMAT_CHECKED(__VA_ARGS__), __VA_ARGS__)
#define print_escaped(out, ...) print_escaped(out, VELM_FORMAT_CHECKED(__VA_ARGS__), __VA_ARGS__)
