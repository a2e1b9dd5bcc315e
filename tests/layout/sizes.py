#!/usr/bin/env python3
"""No source file of the library or the capture room grows past 400 lines,
and no function in them past 80.

    sizes.py DIR...

Fails, naming each one, for a file over MAX_FILE_LINES lines or a function
over MAX_FUNCTION_LINES lines (from the first line of its declaration to its
closing brace). The C++ is read far enough to find function bodies:
comments, string, raw string and character literals and preprocessor lines
are blanked first, so no brace in them counts; namespaces, extern "C" blocks
and class, struct and union bodies hold functions (a member function defined
in a class body is a function of its own); a lambda, a local class or a
nested block belongs to the function it is written in; brace initialisers
(of a variable, an aggregate, a constructor's member) are no functions.
"""

import pathlib
import re
import sys

MAX_FILE_LINES = 400
MAX_FUNCTION_LINES = 80
SOURCE_SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp"}

# "path" or "path:function" (the path relative to the directory given) with
# the reason it may stay over the limit. An entry that no longer applies is
# a fault, so the list cannot outlive its reasons.
EXCEPTIONS = {
}


def blank(text):
    return re.sub(r"[^\n]", " ", text)


def code_of(text):
    """The text with comments, the contents of literals and preprocessor
    lines blanked; quotes and line breaks stay where they were."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == "#":
            # A directive, with its continuation lines.
            j = i
            while j < n and text[j] != "\n":
                j += 2 if text[j] == "\\" and j + 1 < n else 1
            out.append(blank(text[i:j]))
            i = j
            continue
        if c == "\n":
            line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(blank(text[i:j]))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append(blank(text[i:j]))
            i = j
        elif c == '"' and _word_before(text, i) in RAW_PREFIXES:
            # A raw string: R"delim( ... )delim"
            m = re.match(r'"([^()\\\s]{0,16})\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(")" + m.group(1) + '"', i + m.end())
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append('"' + blank(text[i + 1:end - 1]) + '"')
            i = end
        elif c == '"' or (c == "'" and not _digit_separator(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(c + blank(text[i + 1:j - 1]) + text[j - 1:j])
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _word_before(text, i):
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "_'"):
        j -= 1
    return text[j:i]


RAW_PREFIXES = ("R", "u8R", "uR", "UR", "LR")


def _digit_separator(text, i):
    """A quote inside a number (1'000'000) rather than opening a character."""
    word = _word_before(text, i)
    return bool(word) and word[0].isdigit()


TEMPLATE = re.compile(r"^\s*template\s*<")
LABEL = re.compile(r"^\s*(?:public|private|protected)\s*:(?!:)")
MACRO_LINE = re.compile(r"^\s*[A-Z][A-Z0-9]*_[A-Z0-9_]*\s*\([^\n]*\)[ \t]*\n")


def strip_template(header):
    """The header without a leading template parameter list."""
    m = TEMPLATE.match(header)
    if not m:
        return header
    depth, i = 1, m.end()
    while i < len(header) and depth:
        depth += {"<": 1, ">": -1}.get(header[i], 0)
        i += 1
    return header[i:]


def top_level(header, wanted):
    """Offset of the first `wanted` character outside parentheses, brackets
    and braces, or -1."""
    depth = 0
    for i, c in enumerate(header):
        if c == wanted and depth == 0:
            return i
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
    return -1


def initialiser_colon(header):
    """Whether the header ends in a constructor's member initialiser list:
    a single colon after the closing parenthesis of the parameters."""
    close = header.rfind(")")
    first = top_level(header, "(")
    if first < 0 or close < 0:
        return False
    depth, i = 0, first
    while i < len(header):
        depth += {"(": 1, ")": -1}.get(header[i], 0)
        if depth == 0:
            break
        i += 1
    rest = header[i + 1:]
    return bool(re.search(r"(?<!:):(?!:)", rest))


def without_labels(header):
    """`header` without the access labels and macro lines before it."""
    h = header
    while True:
        stripped = LABEL.sub("", MACRO_LINE.sub("", h, count=1), count=1)
        if stripped == h:
            return h
        h = stripped


def classify(header, brace_at, code):
    """What the brace after `header` opens: "scope" (a namespace, a linkage
    block or a class body, which hold functions), "function", "member" (a
    member initialiser's brace inside a constructor's header), or "data"."""
    h = strip_template(without_labels(header))
    if re.match(r"^\s*(?:inline\s+)?namespace\b", h) or re.match(r'^\s*extern\s*"\s*"\s*$', h):
        return "scope"
    if re.match(r"^\s*(?:enum)\b", h):
        return "data"
    # An "=" outside parentheses starts an initialiser, a lambda's or data's
    # (operator= and operator== are names).
    plain = re.sub(r"\boperator\s*[^\s(]*", "operator", h)
    assign = top_level(plain, "=")
    if assign >= 0:
        return "function" if plain[assign + 1:].lstrip().startswith("[") else "data"
    if top_level(h, "(") >= 0:
        if initialiser_colon(h):
            before = code[:brace_at].rstrip()
            if before and (before[-1].isalnum() or before[-1] in "_>"):
                return "member"
        return "function"
    if re.search(r"\b(?:class|struct|union)\b", h):
        return "scope"
    return "data"


def function_name(header):
    h = strip_template(LABEL.sub("", header))
    m = re.search(r"(operator\s*\(\s*\)|operator[^(]*?|~?[A-Za-z_]\w*)\s*\(", h)
    if m is None:
        m = re.search(r"([A-Za-z_]\w*)\s*=\s*\[", h)
    return re.sub(r"\s+", "", m.group(1)) if m else "?"


def functions(text):
    """(name, first line, last line) of every function defined in the text."""
    code = code_of(text)
    found = []
    stack = []          # "scope", "data", "function" (its start) or "inner"
    header_start = 0
    i = 0
    line_of = lambda at: code.count("\n", 0, at) + 1
    while i < len(code):
        c = code[i]
        inside = any(k not in ("scope",) for k in stack)
        if inside:
            if c == "{":
                stack.append("inner")
            elif c == "}":
                kind = stack.pop()
                if isinstance(kind, tuple):
                    name, start = kind
                    found.append((name, start, line_of(i)))
                if not stack or stack[-1] == "scope":
                    header_start = i + 1
        elif c == ";":
            header_start = i + 1
        elif c == "}":
            if stack:
                stack.pop()
            header_start = i + 1
        elif c == "{":
            header = code[header_start:i]
            kind = classify(header, i, code)
            if kind == "member":
                # Skip the member's braces; the header goes on.
                depth = 0
                while i < len(code):
                    depth += {"{": 1, "}": -1}.get(code[i], 0)
                    if depth == 0:
                        break
                    i += 1
            elif kind == "function":
                h = without_labels(header)
                offset = header_start + (len(header) - len(h)) + (len(h) - len(h.lstrip()))
                stack.append((function_name(h), line_of(offset)))
            else:
                stack.append(kind if kind == "scope" else "data")
                header_start = i + 1
        i += 1
    return found


def check(directories):
    faults = []
    used = set()
    for directory in directories:
        root = pathlib.Path(directory)
        for path in sorted(root.rglob("*")):
            if not path.is_file() or path.suffix not in SOURCE_SUFFIXES:
                continue
            shown = f"{root.name}/{path.relative_to(root)}"
            text = path.read_text(errors="replace")
            lines = text.count("\n") + (0 if text.endswith("\n") or not text else 1)
            if lines > MAX_FILE_LINES:
                if shown in EXCEPTIONS:
                    used.add(shown)
                else:
                    faults.append(f"{shown}: {lines} lines, more than {MAX_FILE_LINES}")
            for name, first, last in functions(text):
                length = last - first + 1
                if length <= MAX_FUNCTION_LINES:
                    continue
                key = f"{shown}:{name}"
                if key in EXCEPTIONS:
                    used.add(key)
                else:
                    faults.append(f"{shown}:{first}: {name} has {length} lines, more than {MAX_FUNCTION_LINES}")
    for key in sorted(EXCEPTIONS.keys() - used):
        faults.append(f"{key}: listed as an exception but within the limits (or gone)")
    return faults


def main():
    if len(sys.argv) < 2:
        raise SystemExit("usage: sizes.py DIR...")
    faults = check(sys.argv[1:])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
