#!/usr/bin/python3
"""Runs harborlark ARGS... on a pseudo-terminal and types KEYS once its readout shows, one key
every STEP seconds (a '.' types nothing); exits 0 only when the tool then ended by itself with
status 0 and gave the terminal back with echo and line editing on. Prints what the tool wrote.
Usage: keys_in_terminal.py KEYS STEP TOOL ARGS..."""
import os
import pty
import select
import sys
import termios
import time

keys, step = sys.argv[1], float(sys.argv[2])
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[3], sys.argv[3:])

seen = b""


def read_for(seconds):
    global seen
    end = time.time() + seconds
    while time.time() < end:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            try:
                seen += os.read(fd, 4096)
            except OSError:
                return


deadline = time.time() + 20
while not seen and time.time() < deadline:  # the tool has started talking
    read_for(0.2)
for key in keys:
    read_for(step)
    if key != ".":
        os.write(fd, key.encode())
status = None
end = time.time() + 10
while time.time() < end:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    read_for(0.1)
else:
    os.kill(pid, 9)
    print("the tool did not stop", file=sys.stderr)
    sys.exit(1)
lflag = termios.tcgetattr(fd)[3]
sys.stdout.write(seen.decode(errors="replace"))
if os.WIFSIGNALED(status) or os.WEXITSTATUS(status) != 0:
    print(f"ended with {status}", file=sys.stderr)
    sys.exit(1)
if not (lflag & termios.ECHO and lflag & termios.ICANON):
    print("the terminal was left without echo or line editing", file=sys.stderr)
    sys.exit(1)
sys.exit(0)
