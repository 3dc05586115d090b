#!/usr/bin/env python3
"""Prints one table of the benchmark figures from Google Benchmark JSON files.

Usage: benchmark_table.py FIGURES_TSV RESULTS_DIR BUILT_PROGRAM...
Each built program's results are read from RESULTS_DIR/<program>.json.
"""
import json
import os
import sys

TIME_UNITS = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}
# Parts Google Benchmark appends to a name for run options, not for arguments.
OPTION_SUFFIXES = ("real_time", "manual_time", "process_time")


def read_figures(path):
    figures = []
    with open(path, encoding="utf-8") as table:
        for line in table:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) != 6:
                sys.exit(f"{path}: expected 6 tab-separated fields: {line!r}")
            figures.append(dict(zip(("figure", "program", "benchmark", "value", "unit", "goal"), fields)))
    return figures


def same_benchmark(reported, wanted):
    if reported == wanted:
        return True
    if not reported.startswith(wanted + "/"):
        return False
    extra = reported[len(wanted) + 1:].split("/")
    return all(part in OPTION_SUFFIXES or ":" in part for part in extra)


def find_run(results, wanted):
    for run in results.get("benchmarks", []):
        if run.get("run_type", "iteration") == "iteration" and same_benchmark(run["name"], wanted):
            return run
    return None


def measured(run, value, unit):
    if value in ("real_time", "cpu_time"):
        seconds = run[value] * TIME_UNITS[run.get("time_unit", "ns")]
        return seconds / TIME_UNITS[unit]
    if value not in run:
        return None
    return float(run[value])


def verdict(number, goal):
    if goal == "-":
        return "-"
    limit = float(goal[1:])
    met = number < limit if goal[0] == "<" else number > limit
    return "met" if met else "NOT MET"


def number_text(number):
    if number >= 100:
        return f"{number:.0f}"
    if number >= 10:
        return f"{number:.1f}"
    return f"{number:.3g}"


def main():
    figures_path, results_dir, *built = sys.argv[1:]
    loaded = {}
    for program in built:
        path = os.path.join(results_dir, program + ".json")
        if os.path.exists(path):
            with open(path, encoding="utf-8") as results:
                loaded[program] = json.load(results)

    rows = []
    for figure in read_figures(figures_path):
        unit = figure["unit"]
        goal = figure["goal"]
        goal_text = "-" if goal == "-" else f"{goal[0]} {goal[1:]} {unit}"
        program = figure["program"]
        if program not in built:
            rows.append((figure["figure"], "not built", goal_text, "-"))
            continue
        if program not in loaded:
            rows.append((figure["figure"], "program failed", goal_text, "NOT MET"))
            continue
        run = find_run(loaded[program], figure["benchmark"])
        if run is None:
            rows.append((figure["figure"], "not measured", goal_text, "-"))
            continue
        if run.get("error_occurred") or run.get("skipped"):
            rows.append((figure["figure"], "error: " + run.get("error_message", "skipped"), goal_text, "NOT MET"))
            continue
        number = measured(run, figure["value"], unit)
        if number is None:
            rows.append((figure["figure"], f"no counter {figure['value']}", goal_text, "-"))
            continue
        rows.append((figure["figure"], f"{number_text(number)} {unit}", goal_text, verdict(number, goal)))

    header = ("figure", "measured", "goal", "met")
    widths = [max(len(row[i]) for row in rows + [header]) for i in range(4)]
    for row in [header, tuple("-" * w for w in widths)] + rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())
    return 1 if any(row[3] == "NOT MET" for row in rows) else 0


if __name__ == "__main__":
    sys.exit(main())
