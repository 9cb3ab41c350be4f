"""Runs a Windows test program and checks Wine's trace of it (its standard error, with
the channels WINEDEBUG names) for a line: proof of a call the program makes into the
system that no result of its own shows.

  check_wine_trace.py PATTERN [--also PATTERN ...] [--none FORBIDDEN ...] -- command [args...]

Exit code: the command's when it failed; 1 when no trace line matches one of the
PATTERNs (Python regular expressions), or when one matches a FORBIDDEN pattern (a call
the program must never make, named in the output); else 0. The command's output is
passed on.
"""
import re
import subprocess
import sys


def main():
    args = sys.argv[1:]
    if "--" not in args:
        sys.stderr.write(__doc__)
        return 2
    split = args.index("--")
    options, command = args[:split], args[split + 1:]
    if not options or len(options) % 2 != 1:
        sys.stderr.write(__doc__)
        return 2
    required = [re.compile(options[0])]
    forbidden = []
    for flag, text in zip(options[1::2], options[2::2]):
        if flag == "--also":
            required.append(re.compile(text))
        elif flag == "--none":
            forbidden.append(re.compile(text))
        else:
            sys.stderr.write(__doc__)
            return 2
    result = subprocess.run(command, capture_output=True)
    sys.stdout.buffer.write(result.stdout)
    trace = result.stderr.decode("utf-8", "replace").splitlines()
    # Only the lines that matter: a full trace would bury the test's own words.
    for line in trace:
        if not line.startswith(("trace:", "fixme:", "err:", "warn:")) and ":trace:" not in line:
            sys.stderr.write(line + "\n")
    if result.returncode != 0:
        return result.returncode
    for pattern in forbidden:
        bad = [line for line in trace if pattern.search(line)]
        if bad:
            sys.stderr.write(f"{len(bad)} trace line(s) match {pattern.pattern!r}, "
                             f"the first: {bad[0]}\n")
            return 1
    for pattern in required:
        matches = [line for line in trace if pattern.search(line)]
        if not matches:
            sys.stderr.write(f"no trace line matches {pattern.pattern!r} "
                             f"({len(trace)} lines of standard error)\n")
            return 1
        print(f"trace: {len(matches)} line(s) match, the first: {matches[0]}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
