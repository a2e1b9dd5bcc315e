#include "text/escape.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <type_traits>

#include "text/bounded_copy.h"

namespace velm::text {

namespace {

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

bool has_control_bytes(std::string_view text) {
    for (char c : text) {
        if (is_control_byte(static_cast<unsigned char>(c))) return true;
    }
    return false;
}

std::string escape_control_bytes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        if (!is_control_byte(byte)) {
            out.push_back(c);
            continue;
        }
        out += "\\x";
        out.push_back(kHex[byte >> 4]);
        out.push_back(kHex[byte & 0xF]);
    }
    return out;
}

const char *escape_control_bytes(char *dst, size_t size, std::string_view text) {
    if (size == 0) return dst;
    size_t used = 0;
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        size_t need = is_control_byte(byte) ? 4 : 1;
        if (used + need >= size) break;
        if (need == 1) {
            dst[used++] = c;
        } else {
            dst[used++] = '\\';
            dst[used++] = 'x';
            dst[used++] = kHex[byte >> 4];
            dst[used++] = kHex[byte & 0xF];
        }
    }
    dst[used] = '\0';
    return dst;
}

// --- The printf step -------------------------------------------------------

namespace {

enum class Length { none, hh, h, l, ll, j, z, t, L };

constexpr const char *kLengthText[] = {"", "hh", "h", "l", "ll", "j", "z", "t", "L"};

// One conversion of a format, its '*' width and precision already taken
// from the arguments.
struct Conversion {
    std::string_view flags;
    int width = -1;      // -1: none
    int precision = -1;  // -1: none
    Length length = Length::none;
    char letter = '\0';

    bool left() const { return flags.find('-') != std::string_view::npos; }
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A number written in the format; large ones stop growing rather than overflow.
int read_number(const char *&p) {
    int value = 0;
    for (; is_digit(*p); ++p) {
        if (value < 100000) value = value * 10 + (*p - '0');
    }
    return value;
}

Length read_length(const char *&p) {
    switch (*p) {
    case 'h':
        ++p;
        if (*p == 'h') return ++p, Length::hh;
        return Length::h;
    case 'l':
        ++p;
        if (*p == 'l') return ++p, Length::ll;
        return Length::l;
    case 'j': return ++p, Length::j;
    case 'z': return ++p, Length::z;
    case 't': return ++p, Length::t;
    case 'L': return ++p, Length::L;
    default: return Length::none;
    }
}

// Text padded to the conversion's width with blanks, on the left unless the
// '-' flag is given.
void append_padded(std::string &out, std::string_view text, const Conversion &c) {
    size_t fill = c.width > 0 && text.size() < static_cast<size_t>(c.width) ? c.width - text.size() : 0;
    if (!c.left()) out.append(fill, ' ');
    out += text;
    if (c.left()) out.append(fill, ' ');
}

void append_text(std::string &out, const char *text, const Conversion &c) {
    if (text == nullptr) text = "(null)";
    size_t length = c.precision < 0 ? std::strlen(text) : strnlen(text, static_cast<size_t>(c.precision));
    append_padded(out, escape_control_bytes(std::string_view(text, length)), c);
}

// Numbers go through snprintf with the conversion rebuilt from its parts:
// their text is the program's own.
template <typename T>
void append_number(std::string &out, const Conversion &c, T value) {
    char width[16] = "";
    char precision[16] = "";
    if (c.width >= 0) format_text(width, sizeof width, "%d", c.width);
    if (c.precision >= 0) format_text(precision, sizeof precision, ".%d", c.precision);
    // Flags beyond the first few repeat one of them.
    char spec[48];
    format_text(spec, sizeof spec, "%%%.*s%s%s%s%c", static_cast<int>(std::min<size_t>(c.flags.size(), 8)),
                c.flags.data(), width, precision, kLengthText[static_cast<int>(c.length)], c.letter);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char buffer[128];
    int n = std::snprintf(buffer, sizeof buffer, spec, value);
    if (n < 0) return;
    if (static_cast<size_t>(n) < sizeof buffer) {
        out.append(buffer, static_cast<size_t>(n));
        return;
    }
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(longer.data(), longer.size(), spec, value);
#pragma GCC diagnostic pop
    out.append(longer.data(), static_cast<size_t>(n));
}

void append_signed(std::string &out, const Conversion &c, va_list &args) {
    switch (c.length) {
    case Length::l: return append_number(out, c, va_arg(args, long));
    case Length::ll: return append_number(out, c, va_arg(args, long long));
    case Length::j: return append_number(out, c, va_arg(args, intmax_t));
    case Length::z: return append_number(out, c, va_arg(args, std::make_signed_t<size_t>));
    case Length::t: return append_number(out, c, va_arg(args, ptrdiff_t));
    default: return append_number(out, c, va_arg(args, int));
    }
}

void append_unsigned(std::string &out, const Conversion &c, va_list &args) {
    switch (c.length) {
    case Length::l: return append_number(out, c, va_arg(args, unsigned long));
    case Length::ll: return append_number(out, c, va_arg(args, unsigned long long));
    case Length::j: return append_number(out, c, va_arg(args, uintmax_t));
    case Length::z: return append_number(out, c, va_arg(args, size_t));
    case Length::t: return append_number(out, c, va_arg(args, std::make_unsigned_t<ptrdiff_t>));
    default: return append_number(out, c, va_arg(args, unsigned));
    }
}

// Appends what the conversion at `p` (just past its '%') prints and moves
// `p` past it; false for a conversion this step does not know, which is
// then printed as it stands.
bool append_conversion(std::string &out, const char *&p, va_list &args) {
    Conversion c;
    const char *flags = p;
    while (*p != '\0' && std::strchr("-+ #0'", *p) != nullptr) ++p;
    c.flags = std::string_view(flags, static_cast<size_t>(p - flags));
    std::string flag_text(c.flags);
    if (*p == '*') {
        ++p;
        int width = va_arg(args, int);
        // A negative width is a '-' flag and its magnitude.
        if (width < 0) {
            flag_text += '-';
            width = width == INT_MIN ? INT_MAX : -width;
        }
        c.width = width;
    } else if (is_digit(*p)) {
        c.width = read_number(p);
    }
    c.flags = flag_text;
    if (*p == '.') {
        ++p;
        if (*p == '*') {
            ++p;
            int precision = va_arg(args, int);
            c.precision = precision < 0 ? -1 : precision;
        } else {
            c.precision = read_number(p);
        }
    }
    c.length = read_length(p);
    c.letter = *p;
    if (c.letter == '\0') return false;
    ++p;
    switch (c.letter) {
    case 's':
        if (c.length == Length::l) {
            va_arg(args, const wchar_t *);
            return true;
        }
        append_text(out, va_arg(args, const char *), c);
        return true;
    case 'c': {
        if (c.length == Length::l) {
            va_arg(args, wint_t);
            return true;
        }
        char byte = static_cast<char>(va_arg(args, int));
        append_padded(out, escape_control_bytes(std::string_view(&byte, 1)), c);
        return true;
    }
    case 'd':
    case 'i': append_signed(out, c, args); return true;
    case 'o':
    case 'u':
    case 'x':
    case 'X': append_unsigned(out, c, args); return true;
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        if (c.length == Length::L) {
            append_number(out, c, va_arg(args, long double));
        } else {
            append_number(out, c, va_arg(args, double));
        }
        return true;
    case 'p': append_number(out, c, va_arg(args, void *)); return true;
    case 'n':
        // Never written through: its pointer is taken and nothing printed.
        va_arg(args, void *);
        return true;
    default: return false;
    }
}

}  // namespace

std::string format_escaped(const char *format, va_list args) {
    std::string out;
    if (format == nullptr) return out;
    out.reserve(256);
    va_list walk;
    va_copy(walk, args);
    for (const char *p = format; *p != '\0';) {
        if (*p != '%') {
            const char *next = std::strchr(p, '%');
            size_t length = next != nullptr ? static_cast<size_t>(next - p) : std::strlen(p);
            out.append(p, length);
            p += length;
            continue;
        }
        if (p[1] == '%') {
            out += '%';
            p += 2;
            continue;
        }
        const char *start = p++;
        if (!append_conversion(out, p, walk)) out.append(start, static_cast<size_t>(p - start));
    }
    va_end(walk);
    return out;
}

bool vprint_escaped(FILE *out, const char *format, va_list args) {
    std::string text = format_escaped(format, args);
    return std::fwrite(text.data(), 1, text.size(), out) == text.size();
}

bool print_escaped(FILE *out, const char *format, ...) {
    va_list args;
    va_start(args, format);
    bool written = vprint_escaped(out, format, args);
    va_end(args);
    return written;
}

}  // namespace velm::text
