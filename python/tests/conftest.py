"""Helpers of the module's tests: an independent brute-force maximum, the
re-scoring of an assignment, and runs of the program for comparison."""

import itertools
import math
import os
import pathlib
import re
import subprocess
import sys

import numpy as np
import pytest

SOURCE_DIR = pathlib.Path(os.environ.get("TOLVANE_SOURCE_DIR",
                                         pathlib.Path(__file__).resolve().parents[2]))
EXAMPLES = SOURCE_DIR / "examples"


def log10_score(model, assignment):
    """Sum of log10 of the entries the assignment selects (-inf for a 0)."""
    total = 0.0
    for scope, table in model.factors:
        entry = table[tuple(int(assignment[v]) for v in scope)]
        if entry == 0:
            return -math.inf
        total += math.log10(entry)
    return total


def brute_force(model):
    """The largest log10 score over the assignments that agree with the
    evidence, by enumeration."""
    evidence = model.evidence
    choices = [[evidence[v]] if v in evidence else range(d)
               for v, d in enumerate(model.domains)]
    return max(log10_score(model, a) for a in itertools.product(*choices))


def program_params(settings=None):
    """The text of examples/best.params with settings ({key: value}) added."""
    text = (EXAMPLES / "best.params").read_text()
    for key, value in (settings or {}).items():
        text += "\n%s = %s" % (key, value)
    return text + "\n"


def run_program(directory, network, evidence=None, settings=None):
    """Runs the program in directory with best.params (and settings) and an
    assignment file; returns (value text, assignment or None, nodes)."""
    binary = os.environ.get("TOLVANE_BIN")
    if not binary:
        pytest.fail("TOLVANE_BIN is not set: run the tests through ctest")
    directory = pathlib.Path(directory)
    params = directory / "run.params"
    params.write_text(program_params(dict({"assignment": "mpe.txt"}, **(settings or {}))))
    args = [binary, str(network)] + ([str(evidence)] if evidence else []) + [
        str(params), "value.txt"]
    out = subprocess.run(args, cwd=directory, capture_output=True, text=True, check=True).stdout
    # A run without an assignment (algorithm 1) writes no file.
    path = directory / "mpe.txt"
    tokens = path.read_text().split() if path.exists() else []
    assignment = np.array([int(t) for t in tokens[2:]]) if tokens else None
    nodes = [int(n) for n in re.findall(r"number of nodes:\s+(\d+)", out)]
    return (directory / "value.txt").read_text(), assignment, nodes[-1] if nodes else None


def value_text(log10):
    """log10 as the program writes it into its value file: 15 digits when
    the value lies outside the range of a double."""
    try:
        inside = log10 == -math.inf or math.pow(10.0, log10) >= sys.float_info.min
    except OverflowError:
        inside = False
    return ("%g" if inside else "%.15g") % log10
