"""Models: reading every format, building from arrays, writing UAI, and the
errors of bad files and bad arrays."""

import gzip
import math
import subprocess
import sys

import numpy as np
import pytest

import tolvane
from conftest import EXAMPLES, brute_force

ASIA_MPE = -1.58614


def same_model(a, b):
    assert a.domains == b.domains
    assert a.evidence == b.evidence
    fa, fb = a.factors, b.factors
    assert [s for s, _ in fa] == [s for s, _ in fb]
    for (_, x), (_, y) in zip(fa, fb):
        np.testing.assert_array_equal(x, y)


def asia():
    return tolvane.read(EXAMPLES / "asia.net", evidence=EXAMPLES / "asia.evid")


def test_reads_the_network_format_with_its_evidence():
    m = asia()
    assert m.domains == [2] * 8
    assert m.evidence == {6: 0, 7: 0}
    scope, table = m.factors[5]  # either = tub or lung: parents first, child last
    assert scope == (2, 3, 5)
    assert table.shape == (2, 2, 2)
    assert table[0, 1, 0] == 1.0 and table[1, 1, 1] == 1.0
    assert round(brute_force(m), 5) == ASIA_MPE


def test_uai_written_and_read_back_is_the_same_model_gzip_too(tmp_path):
    m = asia()
    m.write_uai(tmp_path / "asia.uai")
    assert (tmp_path / "asia.uai").read_text().startswith("MARKOV\n8\n")
    assert (tmp_path / "asia.uai.evid").read_text().split() == ["2", "6", "0", "7", "0"]
    back = tolvane.read(tmp_path / "asia.uai", evidence=tmp_path / "asia.uai.evid")
    same_model(m, back)
    packed = tmp_path / "copy.bin"  # compressed, and any name
    packed.write_bytes(gzip.compress((tmp_path / "asia.uai").read_bytes()))
    same_model(tolvane.read(packed, evidence=tmp_path / "asia.uai.evid"), m)


def test_entries_survive_the_uai_text_exactly(tmp_path):
    table = np.array([1 / 3, math.pi * 1e-300, 7e12, 0.0, 5e-324, 1.0])
    m = tolvane.Model([2, 3], [((0, 1), table.reshape(2, 3))])
    m.write_uai(tmp_path / "m.uai")
    assert not (tmp_path / "m.uai.evid").exists()
    np.testing.assert_array_equal(tolvane.read(tmp_path / "m.uai").factors[0][1].ravel(), table)


def test_reads_the_bayesian_network_text_format(tmp_path):
    text = """c the asia network, its evidence in the variable lines
asia
o lsb
e yes 0
8
v 0 2 -1 0 asia
v 1 2 -1 0 smoke
v 2 2 -1 1 tub
v 3 2 -1 1 lung
v 4 2 -1 1 bronc
v 5 2 -1 2 either
v 6 2 0 1 xray
v 7 2 0 2 dysp
"""
    for scope, table in asia().factors:
        text += "f " + " ".join(map(str, scope)) + "\n"
        text += " ".join(repr(x) for x in table.ravel()) + "\n"
    (tmp_path / "asia.txt").write_text(text)
    m = tolvane.read(tmp_path / "asia.txt")
    same_model(m, asia())
    assert tolvane.read(tmp_path / "asia.txt", format="text").evidence == {6: 0, 7: 0}


@pytest.mark.parametrize("name", ["asia.bif", "asia.xml", "asia.hugin.net"])
def test_reads_bif_xmlbif_and_hugin_as_the_program_does(name):
    # The variables in the file's order (tub before smoke), "yes" value 0; the
    # evidence file in the UAI layout.
    m = tolvane.read(EXAMPLES / name, evidence=EXAMPLES / "asia-bif.evid")
    assert m.domains == [2] * 8
    assert m.evidence == {6: 0, 7: 0}
    scope, table = m.factors[5]  # either given lung and tub
    assert scope == (3, 1, 5)
    np.testing.assert_array_equal(table[:, :, 0], [[1.0, 1.0], [1.0, 0.0]])
    assert round(brute_force(m), 5) == ASIA_MPE


def test_evidence_as_a_dict_replaces_the_files():
    m = tolvane.read(EXAMPLES / "asia.net", evidence={0: 1})
    assert m.evidence == {0: 1}
    assert asia().with_evidence({}).evidence == {}
    assert asia().evidence == {6: 0, 7: 0}  # a model never changes


def test_constant_factors_fold_into_the_product():
    t = np.array([[0.2, 0.8], [0.5, 0.5]])
    m = tolvane.Model([2, 2], [((), np.array(4.0)), ((0, 1), t), ((), 0.5)])
    assert len(m.factors) == 1
    np.testing.assert_allclose(m.factors[0][1], 2.0 * t)
    only = tolvane.Model([3], [((), 3.0)])
    assert only.factors[0][0] == (0,)
    assert brute_force(only) == pytest.approx(math.log10(3.0))


BAD_FILES = [
    # (name, text, evidence text or None, message fragment)
    ("short.uai", "MARKOV\n2\n2 2\n1\n1 0\n\n3\n0.5 0.5\n", None,
     "short.uai: line 7: table 0 has 3 entries, its scope needs 2"),
    ("negative.uai", "MARKOV\n1\n2\n1\n1 0\n2\n0.5 -1\n", None, "is negative"),
    ("cut.uai", "BAYES\n2\n2 2\n1\n2 0 1\n4\n0.1 0.2\n", None, "cut.uai: file ends inside table 0"),
    ("scope.uai", "MARKOV\n2\n2 2\n1\n2 0 5\n", None, "scope variable 5 is outside 0..1"),
    ("evid.uai", "MARKOV\n1\n2\n1\n1 0\n2\n0.5 0.5\n", "1 0 7\n", "evid.uai.evid"),
    ("net.net", "2\n2 2\n0\n1 0\n/\n2\n0.5 0.5\n4\n0.1 0.9\n", None, "net.net: file ends"),
    ("junk.gz", None, None, "junk.gz"),
    ("short.bif", "network n {}\nvariable A { type discrete [ 2 ] { a, b }; }\n"
     "probability ( A ) { table 1; }\n", None,
     "short.bif: line 3: the table of \"A\" has 1 values, its variables need 2"),
    ("other.xml", "<smile/>", None, "other.xml: an XML file without a BIF element"),
]


@pytest.mark.parametrize("name,text,evidence,message", BAD_FILES,
                         ids=[case[0] for case in BAD_FILES])
def test_bad_files_raise_value_error_with_the_readers_message(tmp_path, name, text, evidence,
                                                               message):
    path = tmp_path / name
    if text is None:  # a gzip header and a broken stream
        path.write_bytes(b"\x1f\x8b\x08\x00" + bytes(20))
    else:
        path.write_text(text)
    evidence_path = None
    if evidence is not None:
        evidence_path = tmp_path / (name + ".evid")
        evidence_path.write_text(evidence)
    with pytest.raises(ValueError, match=message.replace(".", r"\.")) as error:
        tolvane.read(path, evidence=evidence_path)
    assert "\n" not in str(error.value)


def test_a_directory_is_no_network(tmp_path):
    with pytest.raises(ValueError, match="is a directory"):
        tolvane.read(tmp_path)


def test_missing_files_and_misnamed_formats(tmp_path):
    with pytest.raises(FileNotFoundError, match="cannot be opened"):
        tolvane.read(tmp_path / "none.uai")
    with pytest.raises(FileNotFoundError, match="none.evid"):
        tolvane.read(EXAMPLES / "asia.net", evidence=tmp_path / "none.evid")
    with pytest.raises(ValueError, match="not a UAI network"):
        tolvane.read(EXAMPLES / "asia.net", format="uai")
    with pytest.raises(ValueError, match="format 'xml'"):
        tolvane.read(EXAMPLES / "asia.net", format="xml")
    (tmp_path / "t.txt").write_text("title\no lsb\n1\nv 0 2 0 x\nf 0\n0.5 0.5\n")
    with pytest.raises(ValueError, match="holds its evidence"):
        tolvane.read(tmp_path / "t.txt", evidence=EXAMPLES / "asia.evid")
    with pytest.raises(OSError, match="cannot be written"):
        asia().write_uai(tmp_path / "no" / "such" / "dir.uai")


GOOD = ((0, 1), np.full((2, 3), 0.5))
BAD_ARRAYS = [
    # (domains, factors, evidence, message)
    ([2, 3], [((0, 1), np.ones((3, 2)))], None,
     r"factor 0: table of shape \(3, 2\), its scope needs \(2, 3\)"),
    ([2, 3], [GOOD, ((1,), np.ones(6))], None, r"factor 1: table of shape \(6,\), its scope needs \(3,\)"),
    ([2, 3], [((0, 1), [[0.5, -0.5, 1], [1, 1, 1]])], None,
     r"factor 0: entry \(0, 1\) is -0.5, a negative number"),
    ([2, 3], [((0, 1), [[0.5, 1, 1], [1, 1, np.nan]])], None,
     r"factor 0: entry \(1, 2\) is nan, not a finite number"),
    ([2, 3], [((1,), [1, np.inf, 1])], None, r"factor 0: entry \(1,\) is inf"),
    ([2, 3], [((0, 2), np.ones((2, 2)))], None, "factor 0: scope variable 2 is outside 0..1"),
    ([2, 3], [((-1,), np.ones(2))], None, "scope variable -1 is outside 0..1"),
    ([2, 3], [((1, 1), np.ones((3, 3)))], None, "factor 0: scope lists variable 1 twice"),
    ([2, 0], [GOOD], None, "domain size 0 of variable 1 is below 1"),
    ([], [], None, "at least one variable"),
    ([2, 3], [GOOD], {1: 3}, "evidence of variable 1: value 3 is outside 0..2"),
    ([2, 3], [GOOD], {2: 0}, "evidence: variable 2 is outside 0..1"),
    ([2, 3], [GOOD], {0: -1}, "evidence of variable 0: value -1 is below 0"),
    ([2, 3], [((0, 1), [["a", "b", "c"], ["d", "e", "f"]])], None, "factor 0: table is not an array of numbers"),
    ([2, 3], [((0, 1), np.ones((2, 3)) * (1 + 1j))], None,
     "factor 0: table of complex numbers; its entries must be real"),
    # Numbers past what the solvers hold: refused as the readers refuse the
    # same network, not as a type error.
    ([2**31], [((0,), np.ones(2))], None, "factor 0: table would have more than 268435456 entries"),
    ([2**31, 2], [((1,), np.ones(2))], None,
     "variable 0 is in no table, and the variables in no table have more than 1048576 values"),
    ([2, 10**8], [((0,), np.ones(2))], None,
     "variable 1 is in no table, and the variables in no table have more than 1048576 values"),
    ([-2**40, 2], [((1,), np.ones(2))], None, "domain size -1099511627776 of variable 0 is below 1"),
    ([2, 3], [((2**40,), np.ones(2))], None, "factor 0: scope variable 1099511627776 is outside 0..1"),
    ([2, 3], [GOOD], {0: 2**40}, "evidence of variable 0: value 1099511627776 is outside 0..1"),
    ([2, 3], [GOOD], {0: -2**70}, "evidence of variable 0: value -1180591620717411303424 is below 0"),
    ([2, 3], [GOOD], {2**70: 0}, "evidence: variable 1180591620717411303424 is outside 0..1"),
]


@pytest.mark.parametrize("domains,factors,evidence,message", BAD_ARRAYS)
def test_bad_arrays_raise_value_error(domains, factors, evidence, message):
    with pytest.raises(ValueError, match=message):
        tolvane.Model(domains, factors, evidence)


def test_bad_evidence_on_a_read_model():
    with pytest.raises(ValueError, match="evidence of variable 7: value 2 is outside 0..1"):
        tolvane.read(EXAMPLES / "asia.net", evidence={7: 2})


def test_model_accepts_numpy_integers_lists_and_other_dtypes():
    domains = np.array([2, 2])
    m = tolvane.Model(domains, [(np.array([1, 0]), np.array([[1, 2], [3, 4]], dtype=np.int8)),
                                (0, [0.5, 0.25])], {np.int64(0): np.int32(1)})
    assert m.domains == [2, 2] and m.evidence == {0: 1}
    assert m.factors[0][1].dtype == np.float64
    assert m.factors[1] == ((0,), pytest.approx(np.array([0.5, 0.25])))


def test_the_example_script_runs():
    out = subprocess.run([sys.executable, str(EXAMPLES / "python_example.py")], check=True,
                         capture_output=True, text=True).stdout
    assert out.startswith("asia: log10 -1.58614 (value 0.025933), optimal True\n")
