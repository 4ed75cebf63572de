# A board started with `korvane-sim run` on a program and a world file in a folder, talked to line by line
# over its console (the end-to-end tests of the world's parts in this folder use it).
import os
import subprocess
import sys


def expect(cond, what):
    if not cond:
        sys.exit("FAIL: " + what)


class BoardSession:
    def __init__(self, exe, workdir, world, program):
        for name, text in (("w.toml", world), ("prog.py", program)):
            with open(os.path.join(workdir, name), "w") as f:
                f.write(text)
        self.process = subprocess.Popen([exe, "run", "prog.py", "--world", "w.toml"], cwd=workdir,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    def line(self):
        return self.process.stdout.readline().decode().rstrip("\n")

    def send(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()

    def finish(self, timeout):
        # Ends the console's input and waits for the board: its status.
        self.process.stdin.close()
        return self.process.wait(timeout=timeout)

    def stderr_tail(self):
        return self.process.stderr.read()[-2000:]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
