#!/usr/bin/env python3
# Runs the benchmarks under Wine and prints their figures as ratios measured
# side by side in one run. Started by bench/run; starts Wine's services for
# a prefix of its own under build/.
import argparse
import os
import re
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build")
PREFIX = os.environ.get("WINEPREFIX", "")
SCRATCH_WIN = "C:\\tvbench"
SCRATCH = os.path.join(PREFIX, "drive_c", "tvbench")
PRODUCT_WIN = SCRATCH_WIN + "\\product"
PRODUCT = os.path.join(SCRATCH, "product")
READ_ONLY_EVERY = 50  # one listed file in 50 is read-only
KIB = 1024
MIB = 1024 * 1024
# Runs whose end state differs from the floor's: the figures of those runs
# do not compare like with like.
warnings = set()


def unix_path(windows_path):
    assert windows_path.startswith(SCRATCH_WIN)
    return SCRATCH + windows_path[len(SCRATCH_WIN):].replace("\\", "/")


def scratch_win(name):
    return SCRATCH_WIN + "\\" + name


def exe(name):
    return os.path.join(BUILD, name + ".exe")


def wine(*args, check=True):
    result = subprocess.run(["wine", *args], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if check and result.returncode != 0:
        sys.exit("bench: %s failed (%d): %s%s" % (" ".join(args), result.returncode, result.stdout, result.stderr))
    return result.stdout


class Launch:
    """One run of a program started and timed by bench_launch."""

    def __init__(self, output):
        fields = dict(re.findall(r"(\w+)=([0-9.]+)", output.strip().splitlines()[-1]))
        self.ms = float(fields["ms"])
        self.exit = int(fields["exit"])
        self.peak_working_set = int(fields["peakws"])
        self.peak_pagefile = int(fields["peakpf"])


def launch(program, *args, hold=None, memory=False):
    options = []
    if hold:
        options += ["--hold", hold]
    if memory:
        options += ["--memory"]
    return Launch(wine(exe("bench_launch"), *options, program, *args))


def progress(text):
    sys.stderr.write("bench: %s\n" % text)
    sys.stderr.flush()


def write_lines(path, lines):
    with open(path, "wb") as f:
        f.write("".join(line + "\r\n" for line in lines).encode("latin-1"))


def lay_out_product(files, read_only=True):
    """N files spread over N/100 folders under PRODUCT, some read-only.
    Returns the Windows paths of the files and of the directories, deepest first."""
    shutil.rmtree(PRODUCT, ignore_errors=True)
    os.makedirs(PRODUCT)
    file_paths = []
    folders = max(1, files // 100)
    for d in range(folders):
        os.mkdir(os.path.join(PRODUCT, "dir%03d" % d))
    for i in range(files):
        name = "dir%03d\\file%05d.dat" % (i % folders, i)
        unix = os.path.join(PRODUCT, name.replace("\\", "/"))
        with open(unix, "wb") as f:
            f.write(b"bench")
        if read_only and i % READ_ONLY_EVERY == READ_ONLY_EVERY - 1:
            os.chmod(unix, 0o444)
        file_paths.append(PRODUCT_WIN + "\\" + name)
    directories = [PRODUCT_WIN + "\\dir%03d" % d for d in range(folders)] + [PRODUCT_WIN]
    return file_paths, directories


def product_left():
    count = 0
    for _, dirs, names in os.walk(PRODUCT):
        count += len(dirs) + len(names)
    return count + (1 if os.path.exists(PRODUCT) else 0)


def median(values):
    return statistics.median(values)


def pack(name, files_list, dirs_list, tree=None):
    out = scratch_win(name)
    args = [exe("bench_make"), "pack", exe("tvun"), out, files_list, dirs_list]
    if tree:
        args.append(tree)
    wine(*args)
    return unix_path(out)


def tvun_args():
    return ["/SILENT", "/NOREMOVE"]


def log_args():
    """The same run writing its log: one line for every file and directory."""
    return tvun_args() + ["/LOG=" + scratch_win("removal.log")]


class Starts:
    """The cost of starting each program with nothing to do, measured apart."""

    def __init__(self, runs):
        empty = scratch_win("empty.txt")
        write_lines(unix_path(empty), [])
        self.tvun_empty = pack("tvun_empty.exe", empty, empty)
        floor = []
        tvun = []
        for _ in range(2 * runs + 1):
            floor.append(launch(exe("bench_floor"), "bare", empty, empty).ms)
            tvun.append(launch(self.tvun_empty, *tvun_args()).ms)
        self.floor = median(floor)
        self.tvun = median(tvun)
        self.nsis_empty = None


NSIS_SCRIPT = """Name "Bench"
OutFile "{installer}"
SilentInstall silent
SilentUnInstall silent
RequestExecutionLevel user
ShowUninstDetails nevershow
Section
  WriteUninstaller "{uninstaller}"
SectionEnd
Section "Uninstall"
{body}SectionEnd
"""


def build_nsis_uninstaller(tag, files, directories):
    """An uninstaller made by makensis that deletes the listed files and
    directories; None when makensis is missing."""
    if shutil.which("makensis") is None:
        return None
    folder = os.path.join(SCRATCH, "nsis")
    os.makedirs(folder, exist_ok=True)
    installer = os.path.join(folder, "install_%s.exe" % tag)
    uninstaller_win = SCRATCH_WIN + "\\nsis\\uninstall_%s.exe" % tag
    body = "".join('  Delete "%s"\n' % path for path in files)
    body += "".join('  RMDir "%s"\n' % path for path in directories)
    script = os.path.join(folder, "bench_%s.nsi" % tag)
    with open(script, "w", encoding="latin-1") as f:
        f.write(NSIS_SCRIPT.format(installer=installer, uninstaller=uninstaller_win, body=body))
    made = subprocess.run(["makensis", "-V1", script], stdin=subprocess.DEVNULL, capture_output=True, text=True)
    if made.returncode != 0:
        sys.exit("bench: makensis failed: " + made.stdout + made.stderr)
    wine(installer, "/S")
    return unix_path(uninstaller_win)


def nsis_args():
    return ["/S", "_?=" + SCRATCH_WIN + "\\nsis"]


def per_file(ms, start, n):
    return (ms - start) / n


def bench_removal(sizes, runs, starts, nsis_sizes):
    print("removal  per file: median of %d runs of (run - start of the same program with nothing to remove, "
          "right after)" % runs)
    print("removal  %7s %9s %9s %9s %9s %9s  %11s %10s %10s %9s" % (
        "files", "bare", "attr", "tvun", "log", "nsis", "tvun/bare", "tvun/attr", "tvun/nsis", "log/tvun"))
    figures = {}
    files_list = scratch_win("files.txt")
    dirs_list = scratch_win("dirs.txt")
    for n in sizes:
        files, directories = lay_out_product(n)
        write_lines(unix_path(files_list), files)
        write_lines(unix_path(dirs_list), directories)
        tvun = pack("tvun_%d.exe" % n, files_list, dirs_list)
        nsis = build_nsis_uninstaller(str(n), files, directories) if n in nsis_sizes else None
        if nsis is not None and starts.nsis_empty is None:
            starts.nsis_empty = build_nsis_uninstaller("empty", [], [])
        empty = scratch_win("empty.txt")
        # Each program with its twin that has nothing to remove: the twin's
        # time, taken right after, is the process start of that run.
        programs = [
            ("bare", [exe("bench_floor"), "bare", files_list, dirs_list], [exe("bench_floor"), "bare", empty, empty]),
            ("attr", [exe("bench_floor"), "attr", files_list, dirs_list], [exe("bench_floor"), "attr", empty, empty]),
            ("tvun", [tvun] + tvun_args(), [starts.tvun_empty] + tvun_args()),
            # Its twin writes no log: the figure holds the cost of the log file too.
            ("log", [tvun] + log_args(), [starts.tvun_empty] + tvun_args()),
        ]
        if nsis is not None:
            programs.append(("nsis", [nsis] + nsis_args(), [starts.nsis_empty] + nsis_args()))
        times = {name: [] for name, _, _ in programs}
        start_times = {name: [] for name, _, _ in programs}
        for run in range(runs):
            progress("removal, %d files, run %d of %d" % (n, run + 1, runs))
            # Each run starts with another program, so that a slow spell of
            # the machine does not always fall on the same one.
            order = programs[run % len(programs):] + programs[:run % len(programs)]
            for name, command, twin in order:
                if run > 0 or name != order[0][0]:
                    lay_out_product(n)
                os.sync()
                result = launch(*command)
                left = product_left()
                if left:
                    warnings.add("%s left %d of the %d-file product's entries" % (name, left, n + n // 100 + 1))
                start = launch(*twin).ms
                times[name].append(result.ms - start)
                start_times[name].append(start)
                progress("  %s %.1f ms, start %.1f ms" % (name, result.ms, start))
        ms = {name: median(times[name]) / n for name, _, _ in programs}
        figures[n] = ms
        nsis_ms = ms.get("nsis")
        print("removal  %7d %8.3fms %8.3fms %8.3fms %8.3fms %9s  %11.2f %10.2f %10s %9.3f" % (
            n, ms["bare"], ms["attr"], ms["tvun"], ms["log"], "-" if nsis_ms is None else "%.3fms" % nsis_ms,
            ms["tvun"] / ms["bare"], ms["tvun"] / ms["attr"],
            "-" if nsis_ms is None else "%.2f" % (ms["tvun"] / nsis_ms), ms["log"] / ms["tvun"]))
        best = {name: min(times[name]) / n for name, _, _ in programs}
        print("removal  %7d best of %d: tvun/bare %.2f, tvun/attr %.2f%s, log/tvun %.3f (the least disturbed runs)" % (
            n, runs, best["tvun"] / best["bare"], best["tvun"] / best["attr"],
            "" if "nsis" not in best else ", tvun/nsis %.2f" % (best["tvun"] / best["nsis"]),
            best["log"] / best["tvun"]))
        # The log's cost from the two runs of each round, which ran close
        # together: steadier than the ratio of medians on a busy machine.
        paired = median([log / plain for log, plain in zip(times["log"], times["tvun"])])
        print("removal  %7d log/tvun of each round: median %.3f (logging costs %+.1f%%)" % (
            n, paired, (paired - 1) * 100))
        print("removal  %7d start:%s" % (n, ",".join(
            " %s %.1f ms" % (name, median(start_times[name])) for name, _, _ in programs)))
    return figures


def registry_keys_left():
    out = wine(exe("bench_make"), "count")
    return int(re.search(r"keys=(\d+)", out).group(1))


def bench_registry(keys, runs, starts):
    tree = scratch_win("tree.bin")
    calls = scratch_win("calls.txt")
    empty = scratch_win("empty.txt")
    wine(exe("bench_make"), "reg", "half", str(keys), tree, calls)
    tvun = pack("tvun_reg.exe", empty, empty, tree)
    times = {"floor": [], "tvun": []}
    left = {}
    for run in range(runs):
        progress("registry, run %d of %d" % (run + 1, runs))
        for name in ("floor", "tvun") if run % 2 == 0 else ("tvun", "floor"):
            wine(exe("bench_make"), "reg", "half", str(keys), tree, calls, "refill")
            if name == "floor":
                result = launch(exe("bench_floor"), "reg", calls)
            else:
                result = launch(tvun, *tvun_args())
            times[name].append(result.ms)
            if run == runs - 1:
                left[name] = registry_keys_left()
    if left["floor"] != left["tvun"]:
        warnings.add("registry: the floor left %d keys, tvun %d" % (left["floor"], left["tvun"]))
    floor = median(times["floor"]) - starts.floor
    tvun_ms = median(times["tvun"]) - starts.tvun
    print("registry %d keys, half flagged, 2 values each (%d keys left): floor %.1f ms, tvun %.1f ms,"
          " tvun/floor %.2f (best of %d: %.2f)" % (keys, left["tvun"], floor, tvun_ms, tvun_ms / floor, runs,
                                                 (min(times["tvun"]) - starts.tvun) / (min(times["floor"]) - starts.floor)))
    return tvun_ms / floor


def bench_failures(files_count, keys, runs, starts):
    files_list = scratch_win("fail_files.txt")
    dirs_list = scratch_win("fail_dirs.txt")
    tree = scratch_win("fail_tree.bin")
    calls = scratch_win("fail_calls.txt")
    files, directories = lay_out_product(files_count, read_only=False)
    write_lines(unix_path(files_list), files)
    write_lines(unix_path(dirs_list), directories)
    wine(exe("bench_make"), "reg", "fail", str(keys), tree, calls)
    tvun = pack("tvun_fail.exe", files_list, dirs_list, tree)
    # Nothing here can be removed, so the layout stays as it is from run to run.
    times = {"floor": [], "tvun": []}
    for run in range(runs):
        progress("many failures, run %d of %d" % (run + 1, runs))
        for name in ("floor", "tvun") if run % 2 == 0 else ("tvun", "floor"):
            if name == "floor":
                result = launch(exe("bench_floor"), "bare", files_list, dirs_list, calls, hold=files_list)
            else:
                result = launch(tvun, *tvun_args(), hold=files_list)
            times[name].append(result.ms)
            if product_left() != files_count + len(directories):
                warnings.add("failures: %s removed what it could not" % name)
            if run >= runs - 2 and registry_keys_left() != 2 * keys + keys // 100 + 1:
                warnings.add("failures: %s removed keys that it could not" % name)
    floor = median(times["floor"]) - starts.floor
    tvun_ms = median(times["tvun"]) - starts.tvun
    print("failures %d held files, %d undeletable keys: floor %.1f ms, tvun %.1f ms, tvun/floor %.2f (best of %d: %.2f)"
          % (files_count, keys, floor, tvun_ms, tvun_ms / floor, runs,
             (min(times["tvun"]) - starts.tvun) / (min(times["floor"]) - starts.floor)))
    return tvun_ms / floor


def bench_pipeline():
    out = wine(exe("bench_pipeline"), SCRATCH_WIN)
    sys.stdout.write(out)
    return float(re.search(r"ratio 10 MB / 1 MB: ([0-9.]+)", out).group(1))


def print_size():
    size = os.path.getsize(exe("tvun"))
    print("size     tvun.exe %d bytes = %.1f KiB (limit 64 KiB)" % (size, size / KIB))
    size = os.path.getsize(exe("tvpack"))
    print("size     tvpack.exe %d bytes = %.1f KiB (limit 256 KiB)" % (size, size / KIB))


def bench_memory(runs):
    size = os.path.getsize(exe("tvun"))
    # A 10 MB block whose lines name nothing: the Files section holds nine
    # tenths of it, the Directories section the rest.
    block = 10 * MIB
    files = []
    directories = []
    total = 0
    i = 0
    while total < block:
        line = "C:\\tvbench\\nowhere\\folder%d\\file%07d.dat" % (i % 100, i)
        if i % 10 == 9:
            directories.append(line)
        else:
            files.append(line)
        total += len(line) + 2
        i += 1
    files_list = scratch_win("mem_files.txt")
    dirs_list = scratch_win("mem_dirs.txt")
    write_lines(unix_path(files_list), files)
    write_lines(unix_path(dirs_list), directories)
    tvun = pack("tvun_mem.exe", files_list, dirs_list)
    stored = os.path.getsize(tvun) - size
    # The peaks hardly move from run to run: three of each, the highest kept.
    base = [launch(unix_path(scratch_win("tvun_empty.exe")), *tvun_args(), memory=True) for _ in range(3)]
    big = [launch(tvun, *tvun_args(), memory=True) for _ in range(3)]
    base_ws = max(r.peak_working_set for r in base)
    base_pf = max(r.peak_pagefile for r in base)
    big_ws = max(r.peak_working_set for r in big)
    big_pf = max(r.peak_pagefile for r in big)
    limit = 3 * stored + 8 * MIB
    print("memory   block %.2f MiB stored, %d lines; limit 3 x block + 8 MiB = %.1f MiB" % (
        stored / MIB, len(files) + len(directories), limit / MIB))
    print("memory   peak working set: %.1f MiB (empty block %.1f MiB, difference %.1f MiB)" % (
        big_ws / MIB, base_ws / MIB, (big_ws - base_ws) / MIB))
    print("memory   peak private bytes: %.1f MiB (empty block %.1f MiB, difference %.1f MiB)" % (
        big_pf / MIB, base_pf / MIB, (big_pf - base_pf) / MIB))
    print("memory   run time on the 10 MB block: %.0f ms" % median([r.ms for r in big]))
    return size, big_ws, limit


def run_job(options, only, sizes):
    # A server of its own for this run, not one left over.
    stop_wine(os.environ)
    start_wine(dict(os.environ))
    shutil.rmtree(SCRATCH, ignore_errors=True)
    os.makedirs(SCRATCH)
    starts = Starts(options.runs)
    # Removal first, in a fresh server: after the 10 MB block's quarter of a
    # million lookups, or a large registry, the short removal runs of tvun
    # were found slower by a tenth of a second or more.
    if "removal" in only and sizes:
        nsis_sizes = [] if options.no_nsis else [int(s) for s in options.nsis_sizes.split(",") if s]
        bench_removal(sizes, options.runs, starts, nsis_sizes)
    if "pipeline" in only:
        bench_pipeline()
    if "memory" in only:
        bench_memory(options.runs)
    if "registry" in only:
        bench_registry(options.keys, options.runs, starts)
        wine(exe("bench_make"), "clean")
    if "failures" in only:
        bench_failures(options.failures, options.failures, options.runs, starts)
    wine(exe("bench_make"), "clean")
    shutil.rmtree(SCRATCH, ignore_errors=True)
    for warning in sorted(warnings):
        print("NOT THE SAME RESULT: " + warning)


def start_wine(env):
    """Wine's services for one prefix, started with stdio detached so that
    no reader of a Wine program's output waits on them."""
    os.makedirs(env["WINEPREFIX"], exist_ok=True)
    quiet = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=env)
    subprocess.run(["wineserver", "-p"], **quiet)
    subprocess.run(["wine", "cmd", "/c", "exit"], **quiet)


def stop_wine(env):
    subprocess.run(["wineserver", "-k"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--sizes", default="1000,10000,30000")
    parser.add_argument("--keys", type=int, default=10000)
    parser.add_argument("--failures", type=int, default=10000)
    parser.add_argument("--no-nsis", action="store_true")
    # The peer is slow (about 1 ms a file) and was found flat in N: by
    # default it runs beside the two smaller products only.
    parser.add_argument("--nsis-sizes", default="1000,10000")
    parser.add_argument("--only", default="removal,registry,failures,pipeline,memory")
    parser.add_argument("--lanes", action="store_true",
                        help="removal beside the rest, in two prefixes at once: quicker, but the lanes disturb "
                             "each other's figures")
    parser.add_argument("--job", help=argparse.SUPPRESS)
    options = parser.parse_args()
    only = options.only.split(",")
    sizes = [int(s) for s in options.sizes.split(",") if s]
    if options.job is not None:
        run_job(options, only, sizes)
        return

    # Everything in one Wine prefix of its own, one part after the other;
    # with --lanes the removal runs and the rest go at once in two prefixes
    # (a removal figure then moves by a tenth or more).
    if not options.lanes:
        jobs = [("all", only, sizes)]
    else:
        jobs = [("removal", ["removal"], sizes),
                ("other", [p for p in only if p != "removal"], [])]
    began = time.time()
    children = []
    for name, parts, job_sizes in jobs:
        parts = [p for p in parts if p in only]
        if not parts or (parts == ["removal"] and not job_sizes):
            continue
        env = dict(os.environ, WINEPREFIX=os.path.join(BUILD, "bench-prefix-" + name))
        start_wine(env)
        command = [sys.executable, os.path.abspath(__file__), "--job", name, "--runs", str(options.runs),
                   "--sizes", ",".join(str(n) for n in job_sizes), "--keys", str(options.keys),
                   "--failures", str(options.failures), "--only", ",".join(parts)]
        command += ["--nsis-sizes", options.nsis_sizes]
        if options.no_nsis:
            command.append("--no-nsis")
        child = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, text=True)
        children.append((name, env, child))
    failed = False
    outputs = {}
    for name, env, child in children:
        outputs[name] = child.communicate()[0]
        failed = failed or child.returncode != 0
        stop_wine(env)
    print_size()
    for name in ("removal", "other", "all"):
        sys.stdout.write(outputs.get(name, ""))
    print("bench    whole run %.0f s" % (time.time() - began))
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
