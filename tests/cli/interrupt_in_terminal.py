#!/usr/bin/python3
"""Usage: interrupt_in_terminal.py STATUS HARBORLARK ARGS... Runs the tool on a pseudo-terminal,
presses Ctrl+C once its readout shows, and exits 0 only when the tool ended by itself with exit
status STATUS (not killed by the signal) and gave the terminal back with echo and line editing on.
With HL_TRANSCRIPT set, all the tool wrote on the terminal is kept in that file."""
import os
import pty
import select
import sys
import termios
import time

expected = int(sys.argv[1])
pid, fd = pty.fork()
if pid == 0:
    os.execv(sys.argv[2], sys.argv[2:])

seen = b""
deadline = time.time() + 20
while not seen and time.time() < deadline:  # the tool has started talking
    ready, _, _ = select.select([fd], [], [], 0.2)
    if ready:
        try:
            seen += os.read(fd, 4096)
        except OSError:
            break
time.sleep(0.3)
os.write(fd, b"\x03")
end = time.time() + 10
status = None
while time.time() < end:
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        break
    ready, _, _ = select.select([fd], [], [], 0.1)
    if ready:
        try:
            seen += os.read(fd, 4096)
        except OSError:
            pass
else:
    os.kill(pid, 9)
    print("the tool did not stop on Ctrl+C", file=sys.stderr)
    sys.exit(1)
try:
    while select.select([fd], [], [], 0.1)[0]:
        seen += os.read(fd, 4096)
except OSError:
    pass
if os.environ.get("HL_TRANSCRIPT"):
    with open(os.environ["HL_TRANSCRIPT"], "wb") as transcript:
        transcript.write(seen)
lflag = termios.tcgetattr(fd)[3]
if os.WIFSIGNALED(status):
    print(f"killed by signal {os.WTERMSIG(status)}", file=sys.stderr)
    sys.exit(1)
if os.WEXITSTATUS(status) != expected:
    print(f"exit status {os.WEXITSTATUS(status)} after Ctrl+C", file=sys.stderr)
    sys.exit(1)
if not (lflag & termios.ECHO and lflag & termios.ICANON):
    print("the terminal was left without echo or line editing", file=sys.stderr)
    sys.exit(1)
sys.exit(0)
