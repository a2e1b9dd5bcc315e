#!/usr/bin/env python3
"""The compiler checks the formats of the escaping printf as it checks printf's.

    format_check.py COMPILER LIB_DIR

Compiles a call with a format that matches its arguments (it must compile),
then one call per kind of mismatch (each must fail with a format
diagnostic, or, for a single char, with the escape's own refusal).
"""

import subprocess
import sys
import tempfile

PRELUDE = '#include <string>\n#include <string_view>\n#include "text/messages.h"\nvoid f(std::string s, std::string_view v, const char *p, int n, char c) {\n'

GOOD = ('velm::error_line("%s %s %s %d %zu %-8s|\\n", s, v, p, n, s.size(), "x");'
        'velm::debug_line("plain\\n");'
        'velm::text::print_escaped(stdout, "%s\\n", v);')

BAD = [
    ("a number for %s", 'velm::error_line("%s\\n", n);', "format"),
    ("text for %d", 'velm::debug_line("%d\\n", s);', "format"),
    ("a missing argument", 'velm::error_line("%s %s\\n", p);', "format"),
    ("an argument too many", 'velm::error_line("%s\\n", p, n);', "format"),
    ("a format that is no literal", 'velm::error_line(p);', "format"),
    ("a char", 'velm::error_line("%c\\n", c);', "a char is printed as text"),
]


def compile_snippet(compiler, lib, body):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp") as source:
        source.write(PRELUDE + body + "\n(void)s; (void)v; (void)p; (void)n; (void)c;\n}\n")
        source.flush()
        return subprocess.run(
            [compiler, "-std=c++20", "-fsyntax-only", "-Wall", "-Wextra", "-Wformat=2", "-Werror",
             "-I" + lib, "-I" + lib + "/include", source.name],
            capture_output=True, text=True)


def main():
    compiler, lib = sys.argv[1], sys.argv[2]
    faults = []
    good = compile_snippet(compiler, lib, GOOD)
    if good.returncode != 0:
        faults.append("matching formats do not compile:\n" + good.stderr)
    for what, body, diagnostic in BAD:
        result = compile_snippet(compiler, lib, body)
        if result.returncode == 0:
            faults.append(f"{what} compiles: {body}")
        elif diagnostic not in result.stderr:
            faults.append(f"{what} fails without a {diagnostic!r} diagnostic:\n{result.stderr}")
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
