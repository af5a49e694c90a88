#!/usr/bin/env python3
"""Each library exports exactly the names its headers declare.

Reads the lists that hl_library writes (build/exports/<library>.txt: the library file, its
public headers and its test hooks) and compares them with the library's dynamic symbols:
- every symbol the library defines must be declared in those headers (functions by the
  name before their parameters, classes for their vtables and type information);
- every function the headers mark HL_API must be exported.
Copies of other code's inline functions and templates (std::, third-party classes) that the
toolchain emits with vague linkage are not the library's names and are left out.
"""
import pathlib
import re
import subprocess
import sys

LINKER_SYMBOLS = {"_edata", "_end", "__bss_start", "_init", "_fini"}
VAGUE_LINKAGE = set("WVuwv")
FOREIGN_SCOPES = {"std", "__gnu_cxx", "__cxxabiv1"}
CLASS_RECORDS = ("typeinfo name for ", "typeinfo for ", "vtable for ", "VTT for ", "construction vtable for ")
THUNKS = ("non-virtual thunk to ", "virtual thunk to ", "covariant return thunk to ")


class Headers:
    """The names a set of headers declares."""

    def __init__(self, paths):
        self.tokens, self.functions, self.classes, self.marked = set(), set(), set(), set()
        for path in paths:
            self._read(pathlib.Path(path).read_text())

    def _read(self, text):
        text = re.sub(r"//[^\n]*|/\*.*?\*/", " ", text, flags=re.S)
        labels = dict()  # a declaration's own symbol name, given by an asm label
        for match in re.finditer(r"\b(\w+)\s*\(([^;{]*?)\)\s*__asm__\s*\(\s*\"(\w+)\"", text):
            labels[match.group(1)] = match.group(3)
        code = re.sub(r'"(?:\\.|[^"\\])*"', '""', text)
        self.tokens |= set(re.findall(r"[A-Za-z_]\w*", code)) | set(labels.values())
        self.functions |= set(re.findall(r"\b([A-Za-z_]\w*)\s*\(", code)) | set(labels.values())
        self.classes |= set(re.findall(r"\b(?:class|struct|union)\s+(?:HL_(?:TEST_)?API\s+)?([A-Za-z_]\w*)", code))
        for match in re.finditer(r"\bHL_(?:TEST_)?API\b([^;{}()]*?)\b([A-Za-z_]\w*)\s*\(", code):
            if re.search(r"\b(inline|class|struct|constexpr)\b", match.group(1)):
                continue
            self.marked.add(labels.get(match.group(2), match.group(2)))


def scope_path(demangled):
    """('function' | 'class' | 'data', [scope, ..., name]) of a demangled symbol."""
    kind = "data"
    for prefix in CLASS_RECORDS:
        if demangled.startswith(prefix):
            demangled, kind = demangled[len(prefix):], "class"
            break
    for prefix in THUNKS:
        if demangled.startswith(prefix):
            demangled = demangled[len(prefix):]
    demangled = re.sub(r"\s*\[(clone|abi:)[^\]]*\]", "", demangled)
    demangled = demangled.replace("(anonymous namespace)", "{anonymous}")
    demangled = re.sub(r"\boperator\s*(\(\)|\[\]|<=>|<<=?|>>=?|[<>]=?|->\*?|\w+(\[\])?|[^\s(]+)", "operator", demangled)
    depth, top = 0, []
    for char in demangled:
        if char == "(" and depth == 0 and kind != "class":
            kind = "function"
            break
        if char in "<(":
            depth += 1
        elif char in ">)":
            depth -= 1
        elif depth == 0:
            top.append(char)
    name = "".join(top).split()[-1]
    return kind, [part.lstrip("~") for part in name.split("::")]


def exported(library):
    listing = subprocess.run(["nm", "-D", "--defined-only", "-P", library], check=True,
                             capture_output=True, text=True).stdout.split("\n")
    symbols = [(line.split()[0].split("@")[0], line.split()[1]) for line in listing if line.strip()]
    names = subprocess.run(["c++filt"], input="\n".join(name for name, _ in symbols), check=True,
                           capture_output=True, text=True).stdout.split("\n")
    # Absolute symbols are the names of symbol versions.
    return [(names[i], kind) for i, (name, kind) in enumerate(symbols)
            if name not in LINKER_SYMBOLS and kind != "A"]


def check(listing, all_tokens):
    fields = dict(line.split(" ", 1) for line in listing.read_text().splitlines() if " " in line)
    files = [path for key in ("headers", "hooks") for path in fields.get(key, "").split(";") if path]
    headers = Headers(files)
    problems, exported_names = [], set()
    for demangled, symbol_type in exported(fields["library"]):
        kind, path = scope_path(demangled)
        exported_names.add(path[-1])
        if symbol_type in VAGUE_LINKAGE and (path[0] in FOREIGN_SCOPES or path[0] not in all_tokens):
            continue
        declared = {"function": headers.functions | headers.classes, "class": headers.classes,
                    "data": headers.tokens}[kind]
        last = path[-1]
        if last == "operator" and len(path) > 1:
            last, path = path[-2], path[:-1]
        if last not in declared or any(part not in headers.tokens for part in path[:-1]):
            problems.append(f"exports {demangled!r}, which its headers do not declare")
    for name in sorted(headers.marked - exported_names):
        problems.append(f"does not export {name}, which its headers mark HL_API")
    return problems, len(files)


def main():
    listings = sorted(pathlib.Path(sys.argv[1]).glob("*.txt"))
    if not listings:
        sys.exit(f"no export lists in {sys.argv[1]}")
    all_tokens = set()
    for listing in listings:
        for line in listing.read_text().splitlines():
            if line.startswith(("headers ", "hooks ")):
                all_tokens |= Headers([p for p in line.split(" ", 1)[1].split(";") if p]).tokens
    failed = 0
    for listing in listings:
        problems, header_count = check(listing, all_tokens | {"hl"})
        status = "FAIL" if problems else "ok"
        print(f"{status}: {listing.stem} against {header_count} headers")
        for problem in problems:
            print(f"  {listing.stem} {problem}")
        failed += bool(problems)
    print(f"{len(listings) - failed} passed, {failed} failed")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
