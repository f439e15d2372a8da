"""Every network of the benchmark folder (benchmarks/: NAME.uai.gz with
NAME.uai.evid, NAME.net.gz with NAME.ev, reference.tsv) solved from Python
with the default settings gives the program's value file and assignment, and
the reference value. TOLVANE_BENCHMARKS names another folder of that layout."""

import csv
import os
import pathlib

import numpy as np
import pytest

import tolvane
from conftest import SOURCE_DIR, log10_score, run_program, value_text

FOLDER = pathlib.Path(os.environ.get("TOLVANE_BENCHMARKS", SOURCE_DIR / "benchmarks"))


def rows():
    reference = FOLDER / "reference.tsv"
    if not reference.exists():
        return []
    with open(reference, newline="") as f:
        return list(csv.DictReader(f, delimiter="\t"))


ROWS = rows()


def evidence_of(name):
    path = FOLDER / (name + ".uai.evid")
    return path if path.exists() else None


@pytest.mark.skipif(not ROWS, reason="no benchmark folder at %s" % FOLDER)
@pytest.mark.parametrize("row", ROWS, ids=[row["name"] for row in ROWS])
def test_network_solved_from_python_equals_the_program(tmp_path, row):
    name = row["name"]
    m = tolvane.read(FOLDER / (name + ".uai.gz"), evidence=evidence_of(name))
    assert len(m.domains) == int(row["nvars"]) and max(m.domains) == int(row["max_domain"])
    assert len(m.evidence) == int(row["nevidence"])
    r = tolvane.solve(m)
    value, assignment, nodes = run_program(tmp_path, FOLDER / (name + ".uai.gz"), evidence_of(name))
    assert value_text(r.log10) == value
    np.testing.assert_array_equal(r.assignment, assignment)
    assert r.nodes == nodes and r.optimal
    reference = float(row["log10_mpe"])
    assert abs(r.log10 - reference) <= 1e-5 * max(1.0, abs(reference))
    assert log10_score(m, r.assignment) == pytest.approx(r.log10, abs=1e-6)
    # The network format holds the same model, its tables perhaps in another order.
    net = tolvane.read(FOLDER / (name + ".net.gz"), evidence=FOLDER / (name + ".ev"))
    assert net.domains == m.domains and net.evidence == m.evidence
    assert log10_score(net, r.assignment) == pytest.approx(r.log10, abs=1e-6)
