#!/usr/bin/env python3
"""Holds the program's texts to the text tables (resources/strings/).

    check_texts.py [--root DIR]          check the tree (exit 1 on a fault)
    check_texts.py --self-test           check the scanner on planted sources

A text a user reads comes from Text(TextId::...), in Japanese or Chinese by
the process language, never from a literal in the code. This check finds the
literals that give themselves away: a string or character literal of a
program source (not of tests, fakes, benchmarks or fuzz targets) holding a
character outside ASCII, and an ASCII literal with a letter in it passed to
a Qt text setter (setText, setWindowTitle, setToolTip, addItem, a
QMessageBox, ...), where only the symbols of ALLOWED_SYMBOLS may stand.
Comments may hold any text. A fault names the file, the line and the literal.
"""

import argparse
import os
import re
import sys

# The calls whose text a person reads.
TEXT_SETTERS = re.compile(
    r"(?<![A-Za-z0-9_])(setText|setWindowTitle|setToolTip|setStatusTip|setWhatsThis|setPlaceholderText|"
    r"setTitle|addItem|addItems|insertItem|setItemText|QMessageBox(?:::[A-Za-z]+)?)\s*\(")
# Literals a setter may take though they hold letters: symbols and units
# that read the same in every language.
ALLOWED_SYMBOLS = {"px", "%", "x", "X", "Y", "U", "V"}
# Conversions of a format ("%1", "%.0f", "%d"): no words.
FORMAT = re.compile(r"%(?:[-+ #0]*\d*(?:\.\d+)?[a-zA-Z]|\d+)")

SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".inl")
# Top-level folders that hold no program sources.
SKIPPED_TOP = {"build", "cmake", "resources", "testing", "tests", "bench", "fuzz", "tools", ".git", ".ci"}
# Folders anywhere below that hold tests.
SKIPPED_ANY = {"tests"}


def literals(text):
    """(line, literal) of every string and character literal of a C++ source,
    comments skipped; raw strings (R"delim(...)delim") are read whole."""
    out = []
    i, n, line = 0, len(text), 1
    while i < n:
        c = text[i]
        if c == "\n":
            line += 1
            i += 1
        elif text.startswith("//", i):
            end = text.find("\n", i)
            i = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            line += text.count("\n", i, end)
            i = end
        elif c == "R" and i + 1 < n and text[i + 1] == '"' and _raw_prefix(text, i):
            open_paren = text.find("(", i + 2)
            if open_paren < 0:
                i += 1
                continue
            delim = text[i + 2:open_paren]
            close = text.find(")" + delim + '"', open_paren + 1)
            end = n if close < 0 else close + len(delim) + 2
            out.append((line, text[i:end]))
            line += text.count("\n", i, end)
            i = end
        elif c in "\"'":
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum() \
                    and _in_number(text, i):
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            out.append((line, text[i:end]))
            i = end
        else:
            i += 1
    return out


def _identifier_before(text, i):
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] == "_"):
        j -= 1
    return text[j:i]


def _raw_prefix(text, i):
    """Whether the R at i opens a raw string (alone or after u8, u, U, L)."""
    return _identifier_before(text, i) in ("", "u8", "u", "U", "L")


def _in_number(text, i):
    """Whether the quote at i sits inside a number (a digit separator)."""
    j = i - 1
    while j >= 0 and (text[j].isalnum() or text[j] in "'."):
        j -= 1
    return text[j + 1].isdigit()


def _masked(text):
    """The text with comments and literals blanked (lines kept), for finding calls."""
    out = list(text)
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum() and _in_number(text, i)):
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            end = min(j + 1, n)
            for k in range(i + 1, max(i + 1, end - 1)):
                if out[k] != "\n":
                    out[k] = " "
            i = end
            continue
        else:
            i += 1
            continue
        for k in range(i, end):
            if out[k] != "\n":
                out[k] = " "
        i = end
    return "".join(out)


def _literal_body(lit):
    """The characters of a plain literal between its quotes."""
    start = lit.find('"')
    return lit[start + 1:-1] if start >= 0 and lit.endswith('"') else lit


def setter_faults(text):
    """(line, literal) of ASCII literals with letters passed to a text setter."""
    masked = _masked(text)
    out = []
    for m in TEXT_SETTERS.finditer(masked):
        depth, j = 1, m.end()
        while j < len(masked) and depth:
            if masked[j] == "(":
                depth += 1
            elif masked[j] == ")":
                depth -= 1
            j += 1
        first = text.count("\n", 0, m.end()) + 1
        for line, lit in literals(text[m.end():j - 1]):
            body = _literal_body(lit)
            if lit.startswith("'") or body in ALLOWED_SYMBOLS or not re.search(r"[A-Za-z]", FORMAT.sub("", body)):
                continue
            if all(ord(ch) < 128 for ch in lit):
                out.append((first + line - 1, lit))
    return out


def faults_of(text):
    found = [(line, lit) for line, lit in literals(text) if any(ord(ch) > 127 for ch in lit)]
    return sorted(found + setter_faults(text))


def program_sources(root):
    for top in sorted(os.listdir(root)):
        if top in SKIPPED_TOP or top.startswith(".") or not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs[:] = sorted(d for d in dirs if d not in SKIPPED_ANY and not d.startswith("."))
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.join(folder, name)


def check(root):
    faults = 0
    for path in program_sources(root):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        for line, lit in faults_of(text):
            faults += 1
            shown = lit if len(lit) <= 60 else lit[:57] + "..."
            print(f"{os.path.relpath(path, root)}:{line}: a text outside the tables: {shown} "
                  f"(give it an id in resources/strings/ja.txt and zh_CN.txt, use Text(TextId::...))")
    return faults


def self_test():
    cases = [
        ('ShowWarning("メモリ不足");\n', [1]),
        ('// ShowWarning("メモリ不足");\nint a;\n', []),
        ('/* "色"\n */ const char* s = "ok"; char c = \'色\';\n', [2]),
        ('auto s = R"(\n図)";\n', [1]),
        ('auto s = u8"图层";\n', [1]),
        ('int n = 1\'000; const char* s = "a//b"; // "色"\n', []),
        ('const char* s = "\\"色";\n', [1]),
        ('const char* s = "x\\\\"; // "色"\n', []),
        ('label->setText(QStringLiteral("Label1"));\n', [1]),
        ('setWindowTitle(\n    QString("ProgressDlg"));\n', [2]),
        ('combo->addItem(imageUnits ? QStringLiteral("pixel") : QStringLiteral("dot"));\n', [1, 1]),
        ('QMessageBox::warning(this, title, QStringLiteral("Failed"));\n', [1]),
        ('box->setToolTip(tr(Text(TextId::Hint))); edit->setText(QString::number(v) + "%");\n', []),
        ('unit->setText(QStringLiteral("px")); edit->setText(QStringLiteral("%1.0f").arg(v));\n', []),
        ('// setText("Label1")\nlabel->setText(name); /* addItem("dot") */\n', []),
        ('int mysetText(const char*); mysetText("free");\n', []),
    ]
    failed = 0
    for text, lines in cases:
        got = [line for line, _ in faults_of(text)]
        if got != lines:
            failed += 1
            print(f"self-test: {text!r}: faults on lines {got}, expected {lines}")
    return failed


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        return 1 if self_test() else 0
    return 1 if check(args.root) else 0


if __name__ == "__main__":
    sys.exit(main())
