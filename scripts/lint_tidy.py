"""clang-tidy over the given sources, each at most once for what it depends on.

A source that clang-tidy passed is remembered in BUILD/lint-cache under a hash
of everything its verdict depends on: its compile command, the contents of
every file it includes (the compiler's -M list, system headers too),
.clang-tidy and clang-tidy's version. A source is checked again only when that
hash is new, so a second run after a small change takes seconds, not the
minutes a full run takes. One line a source as it is done; any finding fails.
Run by scripts/lint.sh."""

import argparse
import concurrent.futures
import hashlib
import json
import pathlib
import shlex
import subprocess
import sys
import time


def arguments():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--clang-tidy", required=True)
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--sources", nargs="*", default=[])
    parser.add_argument("--python-sources", nargs="*", default=[])
    parser.add_argument("--python-flags", nargs=argparse.REMAINDER, default=[])
    return parser.parse_args()


def compile_commands(build):
    """Each source's compiler command line (the first entry of a source
    compiled several times, as clang-tidy -p takes it)."""
    commands = {}
    for entry in json.loads((build / "compile_commands.json").read_text()):
        words = entry.get("arguments") or shlex.split(entry["command"])
        commands.setdefault(entry["file"], (entry["directory"], words))
    return commands


def dependencies(directory, words):
    """The files a compile includes, by the compiler's own -M list."""
    kept = []
    skip = False
    for word in words[1:]:
        if skip:
            skip = False
        elif word in ("-o", "-MF", "-MT", "-MQ"):
            skip = True
        elif word not in ("-c", "-MD", "-MMD") and not word.startswith("-o"):
            kept.append(word)
    listed = subprocess.run([words[0], "-M", "-MF", "/dev/stdout"] + kept, cwd=directory,
                            capture_output=True, text=True, check=True).stdout
    names = listed.replace("\\\n", " ").split(":", 1)[1].split()
    return sorted({str((pathlib.Path(directory) / name).resolve()) for name in names})


def verdict_key(source, directory, words, tidy_identity):
    digest = hashlib.sha256(tidy_identity)
    digest.update(json.dumps([source, words]).encode())
    for name in dependencies(directory, words):
        digest.update(name.encode())
        digest.update(pathlib.Path(name).read_bytes())
    return digest.hexdigest()


def run_tidy(tidy, source, build, python_flags):
    if python_flags is None:
        command = [tidy, "-p", str(build), "--quiet", source]
    else:
        command = [tidy, "--quiet", source, "--"] + python_flags
    done = subprocess.run(command, capture_output=True, text=True)
    return done.returncode, done.stdout


def main():
    options = arguments()
    root = pathlib.Path.cwd()
    cache = options.build / "lint-cache"
    cache.mkdir(parents=True, exist_ok=True)
    version = subprocess.run([options.clang_tidy, "--version"], capture_output=True,
                             check=True).stdout
    tidy_identity = version + (root / ".clang-tidy").read_bytes()
    commands = compile_commands(options.build)
    python_compiler = ["c++"] + options.python_flags
    work = []  # (source, key, flags for a source without a compile command)
    for source in options.sources:
        directory, words = commands[source]
        work.append((source, verdict_key(source, directory, words, tidy_identity), None))
    for source in options.python_sources:
        words = python_compiler + ["-c", source]
        work.append((source, verdict_key(source, str(root), words, tidy_identity),
                     options.python_flags))
    pending = [item for item in work if not (cache / item[1]).exists()]
    print(f"   {len(work) - len(pending)} of {len(work)} sources unchanged since their last "
          f"clean check; checking {len(pending)}", flush=True)
    failed = []
    started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = {pool.submit(run_tidy, options.clang_tidy, source, options.build, flags):
                   (source, key) for source, key, flags in pending}
        for number, future in enumerate(concurrent.futures.as_completed(futures), 1):
            source, key = futures[future]
            status, findings = future.result()
            shown = pathlib.Path(source).resolve().relative_to(root) \
                if pathlib.Path(source).resolve().is_relative_to(root) else source
            print(f"   [{number}/{len(pending)}] {shown}: "
                  f"{'clean' if status == 0 else 'FINDINGS'} "
                  f"({time.monotonic() - started:.0f} s)", flush=True)
            if status == 0:
                (cache / key).touch()
            else:
                failed.append(source)
                sys.stdout.write(findings)
    if failed:
        print(f"clang-tidy: findings in {len(failed)} sources", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
