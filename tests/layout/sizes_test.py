#!/usr/bin/env python3
"""sizes.py against small trees that break the limits and keep them.

    sizes_test.py SIZES_PY
"""

import pathlib
import subprocess
import sys
import tempfile


def body(lines, statement="    x += 1;\n"):
    return statement * lines


def function(name, lines, inside=""):
    """A function of exactly `lines` lines (signature and closing brace
    included), `inside` written first in its body."""
    used = inside.count("\n")
    return f"int {name}(int x) {{\n" + inside + body(lines - 3 - used) + "    return x;\n}\n"


LAMBDA = "    auto twice = [&](int y) {\n        return y * 2;\n    };\n"
TRICKY = ('    const char *open = "{ {{";\n    char close = \'}\';\n    // } a brace in a comment\n'
          '    /* { and } */\n    const char *raw = R"x(}})x";\n    long big = 1\'000\'000;\n')

# (name, files, faults expected in the output, or none for a clean tree)
CASES = [
    ("an 81-line function", {"a.cpp": function("long_one", 81)},
     ["a.cpp:1: long_one has 81 lines, more than 80"]),
    ("an 80-line function", {"a.cpp": function("fits", 80)}, None),
    ("a 401-line file", {"a.h": "int x;\n" * 401}, ["a.h: 401 lines, more than 400"]),
    ("a 400-line file", {"a.h": "int x;\n" * 400}, None),
    ("namespaces and extern \"C\" hold functions",
     {"a.cpp": 'namespace velm {\nnamespace {\n' + function("hidden", 81) + '}  // namespace\n}\n'
               'extern "C" {\n' + function("exported", 60) + '}\n'},
     ["a.cpp:3: hidden has 81 lines, more than 80"]),
    ("braces in strings, characters, comments and raw strings end nothing",
     {"a.cpp": function("tricky", 81, TRICKY)},
     ["a.cpp:1: tricky has 81 lines, more than 80"]),
    ("braces in strings open nothing",
     {"a.cpp": function("first", 40, TRICKY) + function("second", 50)}, None),
    ("a lambda counts inside its function",
     {"a.cpp": "namespace {\n" + function("with_lambda", 81, LAMBDA) + "}\n"},
     ["a.cpp:2: with_lambda has 81 lines, more than 80"]),
    ("a member function defined in its class body",
     {"a.h": "struct Reader {\n    int n_ = 0;\n" + function("next", 81).replace("\n", "\n    ") + "\n};\n"},
     ["a.h:3: next has 81 lines, more than 80"]),
    ("a long class of short members",
     {"a.h": "class Many {\npublic:\n" + "".join(function(f"f{i}", 20) for i in range(5)) + "};\n"}, None),
    ("a constructor's braced member initialisers",
     {"a.cpp": "struct P {\n    P(int a)\n        : a_{a},\n          b_(a) {\n" + body(77) + "    }\n"
               "    int a_, b_;\n};\n" + function("after", 60)},
     ["a.cpp:2: P has 81 lines, more than 80"]),
    ("an assignment operator is a function, not an initialiser",
     {"a.h": "struct A {\n    A &operator=(const A &) {\n" + body(78) + "        return *this;\n    }\n"
             "    bool operator==(const A &) const { return true; }\n};\n"},
     ["a.h:2: operator= has 81 lines, more than 80"]),
    ("a long table is no function",
     {"a.cpp": "constexpr int kTable[][2] = {\n" + "    {1, 2},\n" * 90 + "};\n"}, None),
    ("a long lambda at namespace scope",
     {"a.cpp": "auto helper = [](int x) {\n" + body(80) + "    return x;\n};\n"},
     ["a.cpp:1: helper has 83 lines, more than 80"]),
]


def run(sizes, files):
    with tempfile.TemporaryDirectory() as top:
        room = pathlib.Path(top) / "room"
        room.mkdir()
        for name, text in files.items():
            (room / name).write_text(text)
        done = subprocess.run([sys.executable, sizes, str(room)], capture_output=True, text=True)
        return done.returncode, done.stdout


def main():
    failed = 0
    for name, files, faults in CASES:
        status, out = run(sys.argv[1], files)
        wanted = 0 if faults is None else 1
        got = sorted(line.removeprefix("room/") for line in out.splitlines())
        if status != wanted or got != sorted(faults or []):
            failed += 1
            print(f"FAIL {name}: status {status}, wanted {wanted}; wanted {faults}, got:\n{out}")
    print(f"{len(CASES) - failed} of {len(CASES)} cases pass")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
