#!/usr/bin/python3
"""Usage: keys_in_terminal.py KEYS STEP STATUS TOOL ARGS...
Runs the tool on a pseudo-terminal and types KEYS once its readout shows, one key every STEP
seconds: '.' types nothing, and '^C' is Ctrl+C (which the terminal turns into SIGINT). Exits 0
only when the tool then ended by itself (not killed by a signal) with exit status STATUS and gave
the terminal back with echo and line editing on. Prints all the tool wrote on the terminal."""
import os
import pty
import select
import sys
import termios
import time

keys, step, expected = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
typed = []
while keys:
    if keys.startswith("^") and len(keys) > 1:
        typed.append(bytes([ord(keys[1].upper()) & 0x1F]))
        keys = keys[2:]
    else:
        typed.append(b"" if keys[0] == "." else keys[0].encode())
        keys = keys[1:]

pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[4], sys.argv[4:])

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
for key in typed:
    read_for(step)
    os.write(fd, key)
status = None
end = time.time() + 10
while time.time() < end:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    read_for(0.1)
else:
    os.kill(pid, 9)
    print(f"the tool did not stop after {sys.argv[1]}", file=sys.stderr)
    sys.exit(1)
read_for(0.1)
lflag = termios.tcgetattr(fd)[3]
sys.stdout.write(seen.decode(errors="replace"))
if os.WIFSIGNALED(status):
    print(f"killed by signal {os.WTERMSIG(status)}", file=sys.stderr)
    sys.exit(1)
if os.WEXITSTATUS(status) != expected:
    print(f"exit status {os.WEXITSTATUS(status)} after {sys.argv[1]}, not {expected}", file=sys.stderr)
    sys.exit(1)
if not (lflag & termios.ECHO and lflag & termios.ICANON):
    print("the terminal was left without echo or line editing", file=sys.stderr)
    sys.exit(1)
sys.exit(0)
