#pragma once

// The command's operations, one row each: what follows the operation word,
// how it uses the library, where its lines go and which trailing options it
// takes. The dispatcher (velm.cpp) reads nothing else, so a new operation
// is a new row, and an option only some operations take is a row of the
// trailing options' table (trailing_options.cpp) named in their rows. The
// shell completions (completion/) hold the same tables; a unit test
// compares them.

#include <array>
#include <span>

namespace velm::cli {

// What the command line gives the operation.
struct Invocation {
    char *argument = nullptr;  // the word after the operation, null when it takes none
    int argc = 0;              // the whole line, trailing options included
    char **argv = nullptr;
    int words = 0;             // the words left once the trailing options are peeled, program name included
};

// How an operation uses the library.
enum class Opens {
    not_at_all,  // answered by the command alone: -V, --help, -support
    once,        // runs between one velm_open and velm_close, which the dispatcher makes
    itself,      // opens and closes it itself, as often as it needs
};

// Where an operation's lines go.
enum class Output {
    text,      // all on standard output
    document,  // standard output is for programs: the library's lines go to standard error
    data,      // as a document, and the command's own usage text and error line go there too
};

// What the word after the operation is; none when it takes no argument.
// port: any name of a port (panel, slot-and-port, alternative or interface
// name) or a slot's name.
enum class Argument { none, interface, feature, pci, file, directory, port };

struct Operation {
    const char *word = nullptr;
    Argument argument = Argument::none;
    // The argument as a message names it ("<directory>").
    const char *argument_name = nullptr;
    Opens opens = Opens::once;
    Output output = Output::text;
    // The operation-only trailing options it takes (-rename).
    std::array<const char *, 2> own_options{};
    // When set, it takes no trailing option but its own, and this says why.
    const char *why_own_options_only = nullptr;
    // The trailing options change nothing for it (they are peeled all the
    // same): the completions offer none after it.
    bool trailing_options_unused = false;
    // Words it may take after its argument, each optional (-identify's seconds).
    int optional_words = 0;
    // Its argument is the machine, which -root cannot name then.
    bool brings_machine = false;
    // For Opens::once the library's status (velm_status), which the
    // dispatcher turns into the error line and the exit status; otherwise
    // the exit status.
    int (*run)(const Invocation &) = nullptr;
};

// Every operation, in the order the completions list them.
std::span<const Operation> operations();
// The operation of this word, null when there is none.
const Operation *find_operation(const char *word);
// Whether it takes the operation-only trailing option `word`.
bool takes_own_option(const Operation &operation, const char *word);
// The number of words its line holds once the trailing options are peeled
// off, the program's name included, without the optional ones.
int operation_words(const Operation &operation);

}  // namespace velm::cli
