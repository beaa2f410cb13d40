#!/usr/bin/env python3
"""Fails when a library calls a function outside the C++ runtime and a few pure libc functions.

usage: system_calls.py NM CXXFILT LIBRARY

Reads the library's undefined symbols with nm, drops those the library defines itself, and
names every one left that is neither the C++ runtime's (exceptions, unwinding, new and delete,
the standard library's strings and their errors), nor a sanitizer's, nor one of the libc
functions that only work on memory.
"""
import subprocess
import sys

# libc functions that touch nothing but the memory they are given.
PURE_LIBC = {
    "memchr", "memcmp", "memcpy", "memmove", "memset", "strchr", "strcmp", "strlen", "strncmp",
    # their fortified forms, and the stack protector's end
    "__memcpy_chk", "__memmove_chk", "__memset_chk", "__stack_chk_fail",
    # the compiler's own helpers
    "__popcountdi2",
}
RUNTIME_PREFIXES = (
    "__cxa_", "_Unwind_", "__gxx_personality_",
    "__asan_", "__ubsan_", "__sanitizer_", "__sancov_", "__lsan_",
)
# Demangled names of the C++ runtime and the parts of the standard library that only work on
# memory.
CXX_PREFIXES = (
    "operator new", "operator delete", "std::__throw_", "std::terminate()",
    "typeinfo for ", "vtable for __cxxabiv1::", "std::__glibcxx_assert_fail",
    "std::__cxx11::basic_string", "std::basic_string", "std::_Hash_bytes",
    "std::_Rb_tree_", "std::__detail::_Prime_rehash_policy", "std::__detail::_List_node_base",
)


def symbols(nm, library, *options):
    out = subprocess.run([nm, "-P", "-g", *options, library], check=True,
                         capture_output=True, text=True).stdout
    found = {}
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2 or line.endswith(":"):
            continue  # a member's heading, "library[member.o]:"
        found.setdefault(parts[0], set()).add(parts[1])
    return found


def demangled(cxxfilt, names):
    if not names:
        return {}
    out = subprocess.run([cxxfilt], input="\n".join(names) + "\n", check=True,
                         capture_output=True, text=True).stdout.splitlines()
    return dict(zip(names, out))


def allowed(name, readable):
    if name in PURE_LIBC or name.startswith(RUNTIME_PREFIXES):
        return True
    return name.startswith("_Z") and readable.startswith(CXX_PREFIXES)


def main():
    nm, cxxfilt, library = sys.argv[1:4]
    table = symbols(nm, library)
    defined = {name for name, kinds in table.items() if kinds - {"U", "w"}}
    called = sorted(name for name, kinds in table.items() if kinds & {"U", "w"})
    outside = [name for name in called if name not in defined]
    readable = demangled(cxxfilt, outside)
    refused = [readable[name] for name in outside if not allowed(name, readable[name])]
    if refused:
        print(f"{library} calls functions outside the C++ runtime and pure libc:")
        for name in refused:
            print(f"  {name}")
        return 1
    print(f"{library}: {len(outside)} outside symbols, all the C++ runtime's or pure libc")
    return 0


if __name__ == "__main__":
    sys.exit(main())
