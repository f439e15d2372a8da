"""What the package gives beside the solves themselves: names in models and
answers, evidence by name, pickling, the version, and a cancel handle used
from another thread."""

import copy
import multiprocessing
import pickle
import threading
import time

import numpy as np
import pytest

import tolvane
from conftest import EXAMPLES, log10_score

ASIA = ["asia", "tub", "smoke", "lung", "bronc", "either", "xray", "dysp"]


def named_model():
    return tolvane.Model(domains=[2, 3],
                         factors=[((0, 1), np.array([[0.1, 0.2, 0.3], [0.9, 0.4, 0.5]]))],
                         names=["Smoker", None], states=[["no", "yes"], None])


def test_version_is_the_programs():
    assert tolvane.__version__ == tolvane._tolvane.version
    assert tolvane.__version__.count(".") == 2


@pytest.mark.parametrize("path", ["asia.bif", "asia.xml", "asia.hugin.net"])
def test_read_keeps_names_and_answers_by_name(path):
    m = tolvane.read(EXAMPLES / path)
    assert m.names == ASIA
    assert m.states[0] == ["yes", "no"]
    # Evidence by name and by number are the same evidence.
    by_name = m.with_evidence({"asia": "yes", "xray": "yes"})
    assert by_name.evidence == m.with_evidence({0: 0, 6: 0}).evidence == {0: 0, 6: 0}
    r = tolvane.solve(by_name)
    assert list(r.named) == ASIA
    assert [m.states[v].index(r.named[name]) for v, name in enumerate(ASIA)] == list(r.assignment)
    assert r.named["asia"] == "yes" and r.named["xray"] == "yes"
    assert tolvane.read(EXAMPLES / path, evidence={"asia": "yes", "xray": "yes"}).evidence == \
        by_name.evidence


def test_model_from_arrays_with_names_falls_back_to_numbers():
    m = named_model()
    assert m.names == ["Smoker", None] and m.states == [["no", "yes"], None]
    r = tolvane.solve(m)
    assert list(r.assignment) == [1, 0]
    assert r.named == {"Smoker": "yes", 1: 0}
    r = tolvane.solve(tolvane.Model(m.domains, m.factors, evidence={"Smoker": "no"},
                                    names=m.names, states=m.states))
    assert r.named == {"Smoker": "no", 1: 2}
    assert tolvane.solve(tolvane.Model([2], [((0,), np.array([0.5, 0.5]))])).named == {0: 0}


@pytest.mark.parametrize("names, states, evidence, words", [
    (["a", "a"], None, None, "two variables are named \"a\""),
    (["a"], None, None, "1 variable names for 2 variables"),
    (None, [["x"], None], None, "states of variable 0: 1 names for 2 values"),
    (["a", "b"], None, {"c": 0}, "no variable is named 'c'"),
    (["a", "b"], [["x", "y"], None], {"a": "z"}, "it has no value named 'z'"),
    (["a", "b"], None, {"b": "z"}, "it has no value named 'z'"),
])
def test_bad_names_are_value_errors(names, states, evidence, words):
    with pytest.raises(ValueError, match=words):
        tolvane.Model([2, 3], [((0, 1), np.ones((2, 3)))], evidence=evidence, names=names,
                      states=states)


def test_models_pickle_and_deepcopy():
    m = tolvane.read(EXAMPLES / "asia.bif", evidence={"asia": "yes"})
    for copied in (pickle.loads(pickle.dumps(m)), copy.deepcopy(m), copy.copy(m)):
        assert copied.names == m.names and copied.states == m.states
        assert copied.evidence == m.evidence and copied.domains == m.domains
        for (s1, t1), (s2, t2) in zip(copied.factors, m.factors):
            assert s1 == s2 and np.array_equal(t1, t2)
        assert tolvane.solve(copied).log10 == tolvane.solve(m).log10


def _solve_log10(model):
    return tolvane.solve(model).log10


def test_models_go_to_process_pools():
    m = tolvane.read(EXAMPLES / "asia.bif")
    with multiprocessing.get_context("spawn").Pool(2) as pool:
        got = pool.map(_solve_log10, [m, m.with_evidence({"smoke": "no"})])
    assert got == [tolvane.solve(m).log10,
                   tolvane.solve(m.with_evidence({"smoke": "no"})).log10]


def hard_model():
    """A grid that the search without heuristic takes minutes over."""
    rng = np.random.default_rng(7)
    n = 14
    factors = [((v, v + 1), rng.random((4, 4))) for v in range(n * n - 1)]
    factors += [((v, v + n), rng.random((4, 4))) for v in range(n * n - n)]
    return tolvane.Model([4] * (n * n), factors)


def test_cancel_from_another_thread_stops_the_solve():
    handle = tolvane.Cancel()
    timer = threading.Timer(0.5, handle.cancel)
    timer.start()
    r = tolvane.solve(hard_model(), ibound=1, ibtime=False, local_search=False,
                      consistency="none", tighten="none", cancel=handle)
    timer.join()
    assert handle.cancelled
    assert r.outcome == "time limit" and not r.optimal
    # A raised handle stops the next solve at once, until reset.
    assert tolvane.solve(named_model(), cancel=handle).outcome == "time limit"
    handle.reset()
    assert tolvane.solve(named_model(), cancel=handle).optimal


def test_time_limit_result_carries_the_bound():
    r = tolvane.solve(hard_model(), ibound=2, ibtime=False, local_search=False,
                      time_limit=0.5)
    assert r.outcome == "time limit"
    if r.bound is not None and r.log10 is not None:
        assert r.bound >= r.log10
    if r.log10 is not None:
        assert log10_score(hard_model(), r.assignment) == pytest.approx(r.log10, abs=1e-6)


def test_solves_of_two_threads_overlap_and_give_what_one_alone_gives():
    # Each solve's first better solution waits until the other thread's solve
    # has found one too: solves taken one at a time would wait in vain.
    models = [tolvane.read(EXAMPLES / "asia.bif", evidence={"asia": "yes"}),
              tolvane.read(EXAMPLES / "asia.bif", evidence={"smoke": "no"})]
    alone = [tolvane.solve(m, "aobb", ibound=2) for m in models]
    seen = [threading.Event(), threading.Event()]
    met = [None, None]
    results = [None, None]

    def run(i):
        def heard(log10, seconds):
            if met[i] is None:
                seen[i].set()
                met[i] = seen[1 - i].wait(60)
        results[i] = tolvane.solve(models[i], "aobb", ibound=2, on_incumbent=heard)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert met == [True, True]
    for r, a in zip(results, alone):
        assert (r.log10, r.nodes, list(r.assignment)) == (a.log10, a.nodes, list(a.assignment))
