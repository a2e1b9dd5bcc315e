// The shell completions hold the command's tables (the operations, what
// each one's argument is, the trailing options and their values, the
// options only some operations take) in each shell's own syntax: these
// tests read them out of completion/ and compare them with the dispatch
// tables, so that an operation or option added to one is not missing from
// the other.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli/operations.h"
#include "cli/trailing_options.h"

namespace {

using velm::cli::Argument;
using velm::cli::Operation;

using Map = std::map<std::string, std::string>;

std::string argument_kind(const Operation &operation) {
    switch (operation.argument) {
        case Argument::interface: return "interface";
        case Argument::feature: return "feature";
        case Argument::pci: return "pci";
        case Argument::file: return "file";
        case Argument::directory: return "directory";
        case Argument::port: return "port";
        case Argument::none: break;
    }
    return operation.trailing_options_unused ? "none" : "";
}

// The tables as the dispatcher has them.
struct Tables {
    std::vector<std::string> operations;
    Map operation_argument;
    Map operation_options;  // the operation-only options each takes, joined by blanks
    Map operation_only_own;
    std::set<std::string> options;  // the shells sort what they offer: the order is theirs
    Map option_values;
};

Tables dispatch_tables() {
    Tables tables;
    for (const Operation &operation : velm::cli::operations()) {
        tables.operations.push_back(operation.word);
        if (std::string kind = argument_kind(operation); !kind.empty()) tables.operation_argument[operation.word] = kind;
        std::string own;
        for (const char *option : operation.own_options) {
            if (option == nullptr) continue;
            if (!own.empty()) own += ' ';
            own += option;
        }
        if (!own.empty()) tables.operation_options[operation.word] = own;
        if (operation.why_own_options_only != nullptr) tables.operation_only_own.emplace(operation.word, "1");
    }
    for (const TrailingOption &option : trailing_options()) {
        if (option.operation_only) continue;
        tables.options.insert(option.word);
        if (*option.values != '\0') tables.option_values[option.word] = option.values;
    }
    return tables;
}

// The words of a shell statement: blanks separate them, quotes group them.
std::vector<std::string> shell_words(const std::string &text) {
    std::vector<std::string> words;
    std::string word;
    bool in_word = false;
    char quote = 0;
    for (char c : text) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
        } else if (c == '\'' || c == '"') {
            quote = c;
            in_word = true;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
            if (in_word) words.push_back(word);
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) words.push_back(word);
    return words;
}

struct Shell {
    const char *name;
    const char *file;
    // The beginning of each table's statement, in the order of Tables.
    const char *operations, *operation_argument, *operation_options, *operation_only_own, *options, *option_values;
    bool parenthesised;  // name=(...) rather than fish's set -g name ... with continued lines
};

const Shell kShells[] = {
    {"bash", "velm.bash", "_velm_operations=(", "declare -gA _velm_operation_argument=(",
     "declare -gA _velm_operation_options=(", "declare -gA _velm_operation_only_own=(", "_velm_options=(",
     "declare -gA _velm_option_values=(", true},
    {"zsh", "velm.zsh", "local -a operations=(", "local -A operation_argument=(", "local -A operation_options=(",
     "local -A operation_only_own=(", "local -a trailing_options=(", "local -A option_values=(", true},
    {"fish", "velm.fish", "set -g __velm_operations ", "set -g __velm_operation_argument ",
     "set -g __velm_operation_options ", "set -g __velm_operation_only_own ", "set -g __velm_options ",
     "set -g __velm_option_values ", false},
};

void PrintTo(const Shell &shell, std::ostream *out) { *out << shell.name; }

class CompletionTables : public testing::TestWithParam<Shell> {
protected:
    void SetUp() override {
        std::ifstream in(std::string(VELM_COMPLETION_DIR) + "/" + GetParam().file);
        ASSERT_TRUE(in) << GetParam().file;
        std::ostringstream text;
        text << in.rdbuf();
        text_ = text.str();
    }

    // The words of the table whose statement begins so.
    std::vector<std::string> table(const char *start) {
        std::string line_start = "\n";
        line_start += start;
        std::size_t at = text_.find(line_start);
        if (at == std::string::npos) {
            ADD_FAILURE() << GetParam().file << " has no line beginning with " << start;
            return {};
        }
        at += 1 + std::string(start).size();
        std::size_t end = at;
        if (GetParam().parenthesised) {
            end = text_.find(')', at);
        } else {
            // Up to the first line that is not continued.
            do {
                end = text_.find('\n', end + 1);
            } while (end != std::string::npos && text_[end - 1] == '\\');
        }
        return shell_words(text_.substr(at, end - at));
    }

    Map pairs(const char *start) {
        std::vector<std::string> words = table(start);
        Map map;
        if (GetParam().parenthesised && std::string(GetParam().name) == "bash") {
            // [key]=value
            for (const std::string &word : words) {
                std::size_t close = word.find("]=");
                EXPECT_TRUE(word.starts_with("[") && close != std::string::npos) << word;
                if (close != std::string::npos) map[word.substr(1, close - 1)] = word.substr(close + 2);
            }
            return map;
        }
        EXPECT_EQ(words.size() % 2, 0u) << start;
        for (std::size_t i = 0; i + 1 < words.size(); i += 2) map[words[i]] = words[i + 1];
        return map;
    }

    std::string text_;
};

TEST_P(CompletionTables, HoldTheDispatchTables) {
    const Shell &shell = GetParam();
    Tables expected = dispatch_tables();
    EXPECT_EQ(table(shell.operations), expected.operations);
    EXPECT_EQ(pairs(shell.operation_argument), expected.operation_argument);
    EXPECT_EQ(pairs(shell.operation_options), expected.operation_options);
    EXPECT_EQ(pairs(shell.operation_only_own), expected.operation_only_own);
    std::vector<std::string> options = table(shell.options);
    EXPECT_EQ(std::set<std::string>(options.begin(), options.end()), expected.options);
    EXPECT_EQ(options.size(), expected.options.size()) << "an option listed twice";
    EXPECT_EQ(pairs(shell.option_values), expected.option_values);
}

INSTANTIATE_TEST_SUITE_P(Shells, CompletionTables, testing::ValuesIn(kShells),
                         [](const testing::TestParamInfo<Shell> &shell) { return std::string(shell.param.name); });

}  // namespace
