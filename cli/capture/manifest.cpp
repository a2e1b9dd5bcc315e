/*
 * Writes a capture's manifest as text and reads it back. The text starts with a format line and
 * header lines, goes on with a list of files and the directory listings, and ends with the
 * captured outputs, each framed by a line that gives its exit status and byte count. Words that
 * could hold spaces or control bytes are escaped, so a line can be split at its spaces, while
 * outputs are stored raw and found again by their counts. The reader takes the lines up to the
 * first output through a cursor, then the outputs by length, and passes over the file list.
 */
#include "cli/capture/manifest.h"

#include <cstdlib>

#include "text/bounded_copy.h"
#include "text/escape.h"

namespace velm::capture {

namespace {

constexpr std::string_view kFormatLine = "velm capture ";
// The writer makes this prefix through add_line with the key "command line", so both spellings
// must change together.
constexpr std::string_view kCommandLine = "command line: ";
constexpr std::string_view kOutputOf = "output of ";
constexpr std::string_view kStatusWords = ": exit status ";

// Bytes that may stand unescaped in a word. The space is kept out because it separates words, the
// backslash because it starts an escape, and the double quote because two of them stand for an
// empty word.
bool plain_byte(unsigned char c) { return c > 0x20 && c < 0x7F && c != '\\' && c != '"'; }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Runs of spaces give no empty words, so the indent of a listing line drops out: "  /sys: a b"
// gives "/sys:", "a" and "b". The words are views into `line` and last no longer than its text.
std::vector<std::string_view> split_words(std::string_view line) {
    std::vector<std::string_view> words;
    while (!line.empty()) {
        size_t space = line.find(' ');
        if (space != 0) words.push_back(line.substr(0, space));
        if (space == std::string_view::npos) break;
        line.remove_prefix(space + 1);
    }
    return words;
}

// A decimal number that is the whole of `text`.
std::optional<long long> number(std::string_view text) {
    // Eighteen digits stay below the largest long long, about 9.2e18, so the sum cannot overflow.
    // Signs and spaces are refused along with other non-digits.
    if (text.empty() || text.size() > 18) return std::nullopt;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

void add_line(std::string &text, std::string_view key, std::string_view value) {
    text.append(key);
    text.append(": ");
    text.append(value);
    text.push_back('\n');
}

const char *kind_word(Member::Kind kind) {
    switch (kind) {
    case Member::Kind::directory:
        return "directory";
    case Member::Kind::link:
        return "link";
    case Member::Kind::file:
        break;
    }
    return "file";
}

// Reads the text line by line, then counted bytes.
class Cursor {
public:
    explicit Cursor(std::string_view text) : text_(text) {}
    bool at_end() const { return text_.empty(); }
    // A last line without a line feed is not returned and stays in the text, so a loop on at_end()
    // must also stop when this gives nothing.
    std::optional<std::string_view> line() {
        size_t end = text_.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        std::string_view line = text_.substr(0, end);
        text_.remove_prefix(end + 1);
        return line;
    }
    std::optional<std::string_view> bytes(size_t count) {
        // The output, and the line feed that closes it.
        if (text_.size() < count + 1 || text_[count] != '\n') return std::nullopt;
        std::string_view bytes = text_.substr(0, count);
        text_.remove_prefix(count + 1);
        return bytes;
    }
    std::string_view peek_line() const { return text_.substr(0, text_.find('\n')); }

private:
    std::string_view text_;
};

}  // namespace

std::string escape_word(std::string_view word) {
    // An empty word needs a visible form, or it would vanish when the line is split.
    if (word.empty()) return "\"\"";
    return velm::text::hex_escape(word, plain_byte);
}

// Turns "a\x20b" back into "a b". A bare byte that should have been escaped, or an escape that is
// cut short, makes the whole word invalid.
std::optional<std::string> unescape_word(std::string_view word) {
    if (word == "\"\"") return std::string();
    if (word.empty()) return std::nullopt;
    std::string text;
    for (size_t i = 0; i < word.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(word[i]);
        if (plain_byte(byte)) {
            text.push_back(word[i]);
            continue;
        }
        if (word[i] != '\\' || i + 3 >= word.size() || word[i + 1] != 'x') return std::nullopt;
        int high = hex_digit(word[i + 2]);
        int low = hex_digit(word[i + 3]);
        if (high < 0 || low < 0) return std::nullopt;
        text.push_back(static_cast<char>(high * 16 + low));
        // Three here and one from the loop step over the four characters of "\xNN".
        i += 3;
    }
    return text;
}

std::string word_line(const std::vector<std::string> &words) {
    std::string line;
    for (const std::string &word : words) {
        if (!line.empty()) line.push_back(' ');
        line += escape_word(word);
    }
    return line;
}

std::string write_manifest(const Manifest &manifest, const std::vector<Member> &members) {
    std::string text;
    text.append(kFormatLine);
    text += std::to_string(manifest.format);
    text.push_back('\n');
    add_line(text, "velm version", manifest.velm_version);
    add_line(text, "libvelm version", manifest.library_version);
    add_line(text, "date", manifest.date);
    add_line(text, "kernel release", manifest.kernel_release);
    add_line(text, "command line", word_line(manifest.command_line));
    text += "files:\n";
    for (const Member &member : members) {
        text += "  ";
        text += kind_word(member.kind);
        text.push_back(' ');
        text += escape_word(member.path);
        if (member.kind == Member::Kind::link) {
            text += " -> ";
            text += escape_word(member.data);
        } else if (member.kind == Member::Kind::file) {
            text += " (";
            text += std::to_string(member.data.size());
            text += member.data.size() == 1 ? " byte)" : " bytes)";
        }
        if (!member.origin.empty()) {
            // The origin of a file reads on from its size, as in "file etc/x (12 bytes) from
            // /etc/x"; in other cases it is set off by a comma.
            text += member.kind == Member::Kind::file && member.origin.compare(0, 5, "from ") == 0 ? " " : ", ";
            text += member.origin;
        }
        text.push_back('\n');
    }
    // Notes are written inside the files section, which read_manifest skips, so they do not come
    // back when a manifest is read.
    for (const std::string &note : manifest.notes) {
        text += "  missing ";
        text += note;
        text.push_back('\n');
    }
    text += "listings:\n";
    for (const auto &[directory, names] : manifest.listings) {
        text += "  ";
        text += escape_word(directory);
        // The colon ends the first word, and the reader strips just that one, so a path such as
        // "/sys/devices/0000:00" keeps its own colons.
        text.push_back(':');
        for (const std::string &name : names) {
            text.push_back(' ');
            text += escape_word(name);
        }
        text.push_back('\n');
    }
    for (const CapturedOutput &output : manifest.outputs) {
        text.append(kOutputOf);
        text += output.command;
        text.append(kStatusWords);
        // The count leaves out the line feed added after the text. The word stays "bytes" even for
        // 1, because the reader accepts no other ending.
        text += std::to_string(output.status) + ", " + std::to_string(output.text.size()) + " bytes\n";
        text += output.text;
        text.push_back('\n');
    }
    return text;
}

std::optional<Manifest> read_manifest(std::string_view text, std::string &error) {
    Manifest manifest;
    Cursor cursor(text);
    std::optional<std::string_view> line = cursor.line();
    std::optional<long long> format;
    if (line && line->starts_with(kFormatLine)) format = number(line->substr(kFormatLine.size()));
    if (!format) {
        error = "it does not begin with \"velm capture\" and a format number";
        return std::nullopt;
    }
    // Lower format numbers are let through and kept in the manifest; only a higher one is refused.
    if (*format > kCaptureFormat) {
        error = "it is of capture format " + std::to_string(*format) + ", made by a newer velm; this one reads format " +
                std::to_string(kCaptureFormat);
        return std::nullopt;
    }
    manifest.format = static_cast<int>(*format);

    enum class Section { header, files, listings } section = Section::header;
    bool have_command_line = false;
    // Peeking leaves the first output line in place for the loop that reads the outputs.
    while (!cursor.at_end() && !cursor.peek_line().starts_with(kOutputOf)) {
        line = cursor.line();
        // An unterminated last line stays in the cursor, so the output loop below refuses the text
        // if a command line was found.
        if (!line) break;
        if (*line == "files:") {
            section = Section::files;
        } else if (*line == "listings:") {
            section = Section::listings;
        } else if (section == Section::listings) {
            std::vector<std::string_view> words = split_words(*line);
            // Listing lines that make no sense are skipped, where a bad word in the command line
            // fails the whole manifest.
            if (words.empty() || !words[0].ends_with(':')) continue;
            std::optional<std::string> directory = unescape_word(words[0].substr(0, words[0].size() - 1));
            if (!directory) continue;
            // The entry is made even when no names follow: a directory recorded as empty differs
            // from one that was not recorded. A second line for the same directory adds to its
            // names.
            std::vector<std::string> &names = manifest.listings[*directory];
            for (size_t i = 1; i < words.size(); ++i) {
                if (std::optional<std::string> name = unescape_word(words[i])) names.push_back(*name);
            }
        } else if (section == Section::header) {
            auto value = [&](std::string_view key) -> std::optional<std::string> {
                if (!line->starts_with(key) || line->substr(key.size(), 2) != ": ") return std::nullopt;
                return std::string(line->substr(key.size() + 2));
            };
            if (line->starts_with(kCommandLine)) {
                have_command_line = true;
                for (std::string_view word : split_words(line->substr(kCommandLine.size()))) {
                    std::optional<std::string> unescaped = unescape_word(word);
                    if (!unescaped) {
                        error = "its command line holds a word velm did not write";
                        return std::nullopt;
                    }
                    manifest.command_line.push_back(*unescaped);
                }
            } else if (auto v = value("velm version")) {
                manifest.velm_version = *v;
            } else if (auto lv = value("libvelm version")) {
                manifest.library_version = *lv;
            } else if (auto d = value("date")) {
                manifest.date = *d;
            } else if (auto k = value("kernel release")) {
                manifest.kernel_release = *k;
            }
        }
    }
    if (!have_command_line) {
        error = "it holds no command line";
        return std::nullopt;
    }

    while (!cursor.at_end()) {
        line = cursor.line();
        // The last match is taken, so a command that itself contains ": exit status " is still
        // split at the right place.
        size_t status_at = line ? line->rfind(kStatusWords) : std::string_view::npos;
        if (!line || !line->starts_with(kOutputOf) || status_at == std::string_view::npos) {
            error = "an output in it is not framed as velm frames it";
            return std::nullopt;
        }
        CapturedOutput output;
        output.command = std::string(line->substr(kOutputOf.size(), status_at - kOutputOf.size()));
        std::vector<std::string_view> command_words = split_words(output.command);
        // In a command such as "velm -x more" the operation is the second word, "-x"; with fewer
        // than two words it stays empty.
        if (command_words.size() >= 2) output.operation = std::string(command_words[1]);
        std::string_view counts = line->substr(status_at + kStatusWords.size());
        size_t comma = counts.find(", ");
        std::optional<long long> status = number(counts.substr(0, comma));
        std::optional<long long> size;
        if (comma != std::string_view::npos && counts.ends_with(" bytes")) {
            // Takes the digits between ", " and " bytes": for "0, 1234 bytes" the comma is at 1
            // and the length is 13 - 1 - 2 - 6 = 4.
            size = number(counts.substr(comma + 2, counts.size() - comma - 2 - 6));
        }
        std::optional<std::string_view> bytes = status && size ? cursor.bytes(static_cast<size_t>(*size)) : std::nullopt;
        // Bytes are present only if the status was parsed too, so the order of this test keeps
        // `*status` valid.
        if (!bytes || *status > 255) {
            error = "an output in it is cut short or miscounted";
            return std::nullopt;
        }
        output.status = static_cast<int>(*status);
        output.text = std::string(*bytes);
        manifest.outputs.push_back(std::move(output));
    }
    return manifest;
}

}  // namespace velm::capture
