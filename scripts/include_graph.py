#!/usr/bin/env python3
"""The include graph of the door library's modules (a module is a .h and its .cpp), and
the rules of its layers.

    python3 scripts/include_graph.py            # prints the graph, any cycle, any breach
    python3 scripts/include_graph.py --check    # exit status 1 on a cycle or a breach

A module is named by its folder and stem (runtime/events); an edge A -> B means A's .h
or .cpp includes "door/B.h". The layers, lowest first, and what each may include:

    core      the standard library and core only
    ports     core and ports (headers only)
    files     core and files: the file library, with the system's file calls
    platform  core, ports, files and platform: the back ends, with every system header
    runtime   core, ports, files and runtime

Every other folder of the project sits above the door library and may include any of
it. A system header (termios, poll, sockets, ncurses, ALSA, POSIX) in core, ports or
runtime is a breach too.
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DOOR = ROOT / "door"
INCLUDE = re.compile(r'^\s*#\s*include\s+"door/([A-Za-z0-9_]+)/([A-Za-z0-9_]+)\.h"', re.M)
ANY_DOOR_INCLUDE = re.compile(r'^\s*#\s*include\s+"door/([^"]+)"', re.M)
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>', re.M)

LAYERS = ("core", "ports", "files", "platform", "runtime")
MAY_INCLUDE = {
    "core": {"core"},
    "ports": {"core", "ports"},
    "files": {"core", "files"},
    "platform": {"core", "ports", "files", "platform"},
    "runtime": {"core", "ports", "files", "runtime"},
}
# The layers that may include system headers.
SYSTEM_LAYERS = {"files", "platform"}
# The C and C++ standard headers (the C ones in both spellings); anything else in angle
# brackets is a system or library header.
STANDARD = set(
    """algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono
    cinttypes climits clocale cmath compare concepts condition_variable csignal cstdarg
    cstddef cstdint cstdio cstdlib cstring ctime cwchar deque exception filesystem
    functional initializer_list iomanip ios iosfwd iostream istream iterator limits list
    locale map memory mutex new numeric optional ostream queue random ranges ratio regex
    set span sstream stack stdexcept string string_view system_error thread tuple
    type_traits typeinfo unordered_map unordered_set utility variant vector""".split())


def modules():
    """Every module as (layer, stem) with its files."""
    found = {}
    for layer in LAYERS:
        for path in sorted((DOOR / layer).glob("*")):
            if path.suffix in (".h", ".cpp"):
                found.setdefault((layer, path.stem), []).append(path)
    return found


def graph(found):
    edges = {}
    for (layer, stem), paths in found.items():
        name = f"{layer}/{stem}"
        targets = edges.setdefault(name, set())
        for path in paths:
            for target_layer, target in INCLUDE.findall(path.read_text(encoding="utf-8")):
                if f"{target_layer}/{target}" != name:
                    targets.add(f"{target_layer}/{target}")
    return edges


def breaches(found):
    """Includes that go against the layers' rules, as readable lines."""
    problems = []
    for (layer, _), paths in found.items():
        for path in paths:
            text = path.read_text(encoding="utf-8")
            where = path.relative_to(ROOT)
            for included in ANY_DOOR_INCLUDE.findall(text):
                parts = included.split("/")
                if len(parts) != 2 or parts[0] not in LAYERS:
                    problems.append(f"{where}: includes \"door/{included}\", which is in no layer")
                    continue
                target_layer = parts[0]
                if target_layer not in MAY_INCLUDE[layer]:
                    problems.append(f"{where}: the {layer} layer includes door/{included}")
            if layer not in SYSTEM_LAYERS:
                for header in SYSTEM_INCLUDE.findall(text):
                    if header not in STANDARD and header != "gtest/gtest.h":
                        problems.append(f"{where}: the {layer} layer includes <{header}>")
    return problems


def cycles(edges):
    """The strongly connected components of more than one module (Tarjan)."""
    index, low, stack, on_stack, found = {}, {}, [], set(), []
    counter = [0]

    def visit(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for nxt in sorted(edges.get(node, ())):
            if nxt not in index:
                visit(nxt)
                low[node] = min(low[node], low[nxt])
            elif nxt in on_stack:
                low[node] = min(low[node], index[nxt])
        if low[node] == index[node]:
            component = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                component.append(member)
                if member == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(edges):
        if node not in index:
            visit(node)
    return found


def main():
    found = modules()
    edges = graph(found)
    loops = cycles(edges)
    problems = breaches(found)
    stray = sorted(p.relative_to(ROOT) for p in DOOR.glob("*.[ch]*") if p.suffix in (".h", ".cpp"))
    problems += [f"{path}: a door source outside the layers' folders" for path in stray]
    if "--check" not in sys.argv:
        for module in sorted(edges):
            print(f"{module} -> {' '.join(sorted(edges[module])) or '(nothing)'}")
    for component in loops:
        print("cycle through " + str(len(component)) + " modules: " + " ".join(component))
    for problem in problems:
        print(problem)
    if not loops and not problems:
        print("no cycle among the door modules, and every include within its layer's rules")
    return 1 if loops or problems else 0


if __name__ == "__main__":
    sys.exit(main())
