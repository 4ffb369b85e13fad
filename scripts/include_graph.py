#!/usr/bin/env python3
"""The include graph of the door library's modules (a module is a .h and its .cpp).

    python3 scripts/include_graph.py            # prints the graph and any cycle
    python3 scripts/include_graph.py --check    # exit status 1 when there is a cycle

An edge A -> B means door/A.h or door/A.cpp includes "door/B.h".
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
INCLUDE = re.compile(r'^\s*#\s*include\s+"door/([A-Za-z0-9_]+)\.h"', re.M)


def graph():
    edges = {}
    for path in sorted((ROOT / "door").glob("*.[ch]*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        module = path.stem
        targets = edges.setdefault(module, set())
        for target in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if target != module:
                targets.add(target)
    return edges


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
    edges = graph()
    found = cycles(edges)
    if "--check" not in sys.argv:
        for module in sorted(edges):
            print(f"{module} -> {' '.join(sorted(edges[module])) or '(nothing)'}")
    for component in found:
        print("cycle through " + str(len(component)) + " modules: " + " ".join(component))
    if not found:
        print("no cycle among the door modules")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
