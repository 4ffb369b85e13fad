"""Reads a trace of the instrumented probe (scripts/door_trips.sh) and counts, from the
start of game::EndHand, each call into a door module that is already on the stack below
a frame of another module, with the chains of modules that led back to it."""
import subprocess, sys, collections, os
binary, log = sys.argv[1], sys.argv[2]
events = [(l[0], l[2:].strip()) for l in open(log)]
addrs = sorted({a for _, a in events})
out = subprocess.run(['addr2line', '-f', '-C', '-e', binary] + addrs, capture_output=True, text=True).stdout.split('\n')
info = {a: (out[2*i], out[2*i+1].split(':')[0]) for i, a in enumerate(addrs)}
def module(path):
    # door/<layer>/<stem> for the door library, <folder>/<stem> for the rest
    parts = os.path.splitext(path)[0].split('/')
    return '/'.join(parts[-3:] if len(parts) >= 3 and parts[-3] == 'door' else parts[-2:])
start = next(i for i, (k, a) in enumerate(events) if k == '>' and info[a][0].startswith('game::EndHand('))
stack = []; reentries = collections.Counter(); chains = collections.Counter()
for k, a in events[start:]:
    name, path = info[a]; m = module(path)
    if k == '>':
        if stack and m.startswith('door/') and stack[-1][0] != m and any(s[0] == m for s in stack):
            reentries[m] += 1
            # the chain from the earlier frame of m to here, by module
            i = max(j for j, s in enumerate(stack) if s[0] == m)
            mods = [stack[i][0]] + [s[0] for s in stack[i+1:]]
            chain = [x for j, x in enumerate(mods) if j == 0 or mods[j-1] != x] + [m]
            chains[' -> '.join(c.split('/')[-1] for c in chain)] += 1
        stack.append((m, name))
    else:
        stack.pop()
    if not stack: break
print("door modules entered again while already on the stack (back and forth):", sum(reentries.values()), dict(reentries))
for c, n in chains.most_common(8): print(f"  {n:5d}  {c}")
