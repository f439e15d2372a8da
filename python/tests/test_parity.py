"""The module and the program on the same networks with the same keys: the
same values, node counts and assignments, for every algorithm code and the
preparation keys (a tree file, several min-fill orders, pruning, i-bounds
raised over time)."""

import os
import re
import subprocess

import numpy as np
import pytest

import tolvane
from conftest import EXAMPLES, SOURCE_DIR, program_params, run_program, value_text

BENCHMARKS = SOURCE_DIR / "benchmarks"
NETWORKS = {
    "asia": (EXAMPLES / "asia.net", EXAMPLES / "asia.evid"),
    "c499": (BENCHMARKS / "c499-ev1.uai.gz", BENCHMARKS / "c499-ev1.uai.evid"),
}

# Each case: the program's keys (added to best.params) and the module's
# keyword arguments that say the same.
VARIANTS = {
    "best": ({}, {}),
    "orderings": ({"orderings": 4}, {"orderings": 4}),
    "no-prune": ({"prune": "no"}, {"prune": False}),
    "no-ibtime": ({"ibtime": "no"}, {"ibtime": False}),
    "small-ibound": ({"ib": 4, "cb": 6}, {"ibound": 4, "cache_bound": 6}),
    "tree-file": ({"h": "file", "ft": "pseudotree.pt"}, {"tree": "file"}),
}

CODES = [1, 3, 4, 30, 40, 300, 400, 3000, 4000, 9, 10, 80]


def tree_file(directory, network, evidence):
    """A pseudo tree as a best-first run of the program writes it, on the
    model as best.params prepares it."""
    binary = os.environ["TOLVANE_BIN"]
    (directory / "tree.params").write_text(program_params({"a": 9, "ib": 4}))
    evidence = [str(evidence)] if evidence else []
    subprocess.run([binary, str(network)] + evidence + ["tree.params", "v.txt"], cwd=directory,
                   capture_output=True, check=True)
    return directory / "pseudotree.pt"


@pytest.mark.parametrize("variant", list(VARIANTS))
@pytest.mark.parametrize("code", CODES)
@pytest.mark.parametrize("name", list(NETWORKS))
def test_module_and_program_agree(tmp_path, name, code, variant):
    network, evidence = NETWORKS[name]
    keys, keywords = VARIANTS[variant]
    if code == 80 and (name != "c499" or variant not in ("best", "orderings")):
        pytest.skip("the local search needs no tree or heuristic: one network, two settings")
    keys = dict(keys, a=code)
    keywords = dict(keywords)
    if code == 80:
        compare_local_search(tmp_path, keys, keywords)
        return
    if variant == "tree-file":
        keywords["tree_file"] = tree_file(tmp_path, network, evidence)
    model = tolvane.read(network, evidence=evidence)
    r = tolvane.solve(model, code, **keywords)
    value, assignment, nodes = run_program(tmp_path, network, evidence, keys)
    assert value_text(r.log10) == value
    if code == 1:
        assert r.assignment is None and assignment is None
        return
    np.testing.assert_array_equal(r.assignment, assignment)
    assert nodes is not None and r.nodes == nodes


def compare_local_search(directory, keys, keywords):
    """Code 80 writes no value or assignment file: its report's best value.
    One try of a second, whose seeded moves find their best assignment well
    within it on a small network."""
    network = BENCHMARKS / "c499-ev1.txt.gz"
    binary = os.environ["TOLVANE_BIN"]
    (directory / "ls.params").write_text(program_params(dict(keys, l=1, v="yes")))
    out = subprocess.run([binary, str(network), "ls.params", "value.txt"], cwd=directory,
                         capture_output=True, text=True, check=True).stdout
    best = float(re.search(r"Best found log probability: (\S+),", out).group(1))
    r = tolvane.solve(tolvane.read(network), 80, time_limit=1, **keywords)
    assert r.log10 == pytest.approx(best, abs=1e-6)
