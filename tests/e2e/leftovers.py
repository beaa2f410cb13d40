"""What the terminal tests start never outlives them.

Each test process keeps everything of its own in one folder, $TMPDIR/kestrova-e2e-<run>-XXXX
(its temporary folders, the tmux sockets), and marks every process it starts with a value under
that folder (kestrova_tmux.SESSION_MARK). Three commands:

  leftovers.py begin FILE        names a new run: writes its tag to FILE (CTest's first case)
  leftovers.py guard FOLDER      started by each test process with the read end of a pipe as
                                 standard input, whose write end only that process holds: once
                                 the process is gone, however it went (SIGKILL from CTest's
                                 timeout included), ends every process marked under FOLDER and
                                 removes FOLDER
  leftovers.py check FILE        CTest's last case: waits a while for the guards to finish, then
                                 fails naming every process, tmux server and folder of the run
                                 that is still there, and ends and removes them

The guard leaves the test's process tree (a session of its own, its parent gone), so that it
outlives a kill of that tree; a tmux server does the same, which is why the test process alone
cannot be what ends it.
"""

import os
import shutil
import signal
import sys
import tempfile
import time
import uuid

# The variable that marks a process of a test (see kestrova_tmux).
SESSION_MARK = "KESTROVA_E2E_SESSION"
FOLDER_PREFIX = "kestrova-e2e-"
# How long the check waits for the guards of the test processes that have just ended.
GUARD_WAIT = float(os.environ.get("KESTROVA_E2E_GUARD_WAIT", "30"))
POLL = 0.05


# $TMPDIR, taken before the test process makes its folder the place of temporary folders.
TEMPORARY = tempfile.gettempdir()


def run_folder_prefix(tag):
    """The start of the path of every folder of a run."""
    return os.path.join(TEMPORARY, "%s%s-" % (FOLDER_PREFIX, tag))


def _read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


def _alive(pid):
    stat = _read("/proc/%d/stat" % pid)
    return stat is not None and stat.rsplit(b")", 1)[1].split()[0] != b"Z"


def _command_line(pid):
    line = _read("/proc/%d/cmdline" % pid) or b""
    return line.replace(b"\0", b" ").decode(errors="replace").strip()


def processes_under(prefix, exclude=()):
    """The live processes that belong to folders starting with `prefix`: marked under one, or
    naming one in their command line or working directory. {pid: what shows it}."""
    found = {}
    mark = ("%s=%s" % (SESSION_MARK, prefix)).encode()
    for name in os.listdir("/proc"):
        if not name.isdigit() or int(name) in exclude:
            continue
        pid = int(name)
        environ = _read("/proc/%d/environ" % pid) or b""
        try:
            cwd = os.readlink("/proc/%d/cwd" % pid)
        except OSError:
            cwd = ""
        line = _command_line(pid)
        if (any(v.startswith(mark) for v in environ.split(b"\0")) or prefix in line or
                cwd.startswith(prefix)) and _alive(pid):
            found[pid] = line or "(no command line)"
    return found


def kill_until_gone(find, rounds):
    """SIGKILLs the processes `find()` gives until it gives none or `rounds` polls have passed
    (a SIGKILL ends a process within moments); returns what `find()` gives last."""
    for _ in range(rounds):
        left = find()
        if not left:
            return left
        for pid in left:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(POLL)
    return find()


def end_processes(prefix, exclude=(), rounds=200):
    """SIGKILLs the processes of `prefix` until none is left or `rounds` polls have passed;
    returns those left."""
    return kill_until_gone(lambda: processes_under(prefix, exclude), rounds)


def remove_folder(path):
    for _ in range(50):
        shutil.rmtree(path, ignore_errors=True)
        if not os.path.lexists(path):
            return
        time.sleep(POLL)


def guard(folder):
    """Leaves the caller's process tree, waits for the end of standard input, then ends what
    is left of `folder`."""
    os.setsid()
    if os.fork():
        os._exit(0)
    devnull = os.open(os.devnull, os.O_RDWR)
    for fd in (1, 2):
        os.dup2(devnull, fd)
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    while os.read(0, 4096):
        pass
    end_processes(os.path.join(folder, ""), exclude=(os.getpid(),))
    remove_folder(folder)
    os._exit(0)


def begin(record):
    with open(record, "w") as f:
        f.write(uuid.uuid4().hex[:12] + "\n")
    return 0


def _leftovers(prefix, me):
    processes = processes_under(prefix, exclude=me)
    parent = os.path.dirname(prefix)
    folders = sorted(os.path.join(parent, name) for name in os.listdir(parent)
                     if os.path.join(parent, name).startswith(prefix))
    return processes, folders


def check(record):
    """0 when nothing of the run named in `record` is left; else 1, naming what was, which is
    then ended and removed."""
    try:
        with open(record) as f:
            tag = f.read().strip()
    except OSError as error:
        print("no run to check: %s" % error, file=sys.stderr)
        return 1
    prefix = run_folder_prefix(tag)
    me = {os.getpid(), os.getppid()}
    deadline = time.monotonic() + GUARD_WAIT
    while True:
        processes, folders = _leftovers(prefix, me)
        if not (processes or folders) or time.monotonic() > deadline:
            break
        time.sleep(POLL)
    os.remove(record)
    if not (processes or folders):
        print("nothing the terminal tests started is left (run %s)" % tag)
        return 0
    for pid, line in sorted(processes.items()):
        print("left running: %d %s" % (pid, line), file=sys.stderr)
    for folder in folders:
        print("left behind: %s" % folder, file=sys.stderr)
    end_processes(prefix, exclude=me)
    for folder in folders:
        remove_folder(folder)
    return 1


def main(argv):
    commands = {"begin": begin, "guard": guard, "check": check}
    if len(argv) != 3 or argv[1] not in commands:
        print("usage: leftovers.py begin|guard|check PATH", file=sys.stderr)
        return 2
    return commands[argv[1]](argv[2])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
