"""Looking at processes from tests: the children of a process, its command name, whether it lives.
Read from /proc, without running a program (which, in the sanitizer build, would get the
sanitizer runtimes and the GL driver preloaded)."""
import os


def _stat_fields(pid):
    """The fields of /proc/PID/stat after the command name (state, parent, ...), or None."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None


def children(pid):
    """The process ids of the children of `pid`."""
    found = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            fields = _stat_fields(int(name))
            if fields and int(fields[1]) == pid:
                found.append(int(name))
    return sorted(found)


def command_name(pid):
    """The command name of the process (at most 15 characters), or None when there is none."""
    try:
        with open("/proc/%d/comm" % pid) as f:
            return f.read().strip()
    except OSError:
        return None


def alive(pid):
    """Whether the process exists and is no zombie."""
    fields = _stat_fields(pid)
    return fields is not None and fields[0] != "Z"
