"""Solves: every algorithm against enumeration on random models, the same
figures as the program, limits, interrupts and callbacks."""

import math
import os
import signal
import threading
import time

import numpy as np
import pytest

import tolvane
from conftest import EXAMPLES, brute_force, log10_score, run_program, value_text

EXACT = ["aobb", "aobb-dynamic", "or", "or-dynamic", "aobb-propagation",
         "aobb-dynamic-propagation", "or-propagation", "or-dynamic-propagation", "aobf",
         "aobf-dynamic"]


def random_model(rng, with_zeros=True):
    """A few variables of one to three values, tables of up to three
    variables with zeros and entries above 1, some variables in no table,
    some evidence."""
    n = int(rng.integers(1, 8))
    domains = [int(d) for d in rng.integers(1, 4, size=n)]
    factors = []
    for _ in range(int(rng.integers(0, n + 3))):
        arity = int(rng.integers(0, min(n, 3) + 1))
        scope = tuple(int(v) for v in rng.choice(n, size=arity, replace=False))
        table = np.asarray(rng.random([domains[v] for v in scope]) * rng.choice([1.0, 5.0]))
        if with_zeros:
            table[rng.random(table.shape) < 0.25] = 0.0
        factors.append((scope, table))
    evidence = {int(v): int(rng.integers(domains[v])) for v in range(n) if rng.random() < 0.2}
    return tolvane.Model(domains, factors, evidence)


def check_solution(model, r, best):
    assert r.optimal
    if best == -math.inf:
        assert r.log10 == -math.inf and r.value == 0.0
        return
    assert r.log10 == pytest.approx(best, abs=1e-9)
    assert r.value == pytest.approx(10.0 ** best)
    assert r.assignment.dtype.kind == "i" and len(r.assignment) == len(model.domains)
    for v, x in model.evidence.items():
        assert r.assignment[v] == x
    assert log10_score(model, r.assignment) == pytest.approx(r.log10, abs=1e-9)


@pytest.mark.parametrize("algorithm", EXACT)
def test_exact_algorithms_match_enumeration(algorithm):
    rng = np.random.default_rng(25)
    for case in range(40):
        m = random_model(rng)
        best = brute_force(m)
        for ibound, determinism in [(1, False), (3, True)]:
            r = tolvane.solve(m, algorithm, ibound=ibound, determinism=determinism,
                              cache_bound=case % 3)
            check_solution(m, r, best)


def test_bounds_lie_on_either_side_of_the_optimum():
    rng = np.random.default_rng(7)
    for case in range(30):
        m = random_model(rng)
        best = brute_force(m)
        for ibound in (1, 2, 4):
            bound = tolvane.upper_bound(m, ibound=ibound, determinism=case % 2 == 0)
            assert bound >= best - 1e-9
        if case < 2:  # each local-search try takes its second
            r = tolvane.solve(m, "gls")
            assert r.log10 <= best + 1e-9 and not r.optimal
            assert log10_score(m, r.assignment) == pytest.approx(r.log10, abs=1e-6)
    assert tolvane.solve(m, "mbe").assignment is None


def test_codes_and_names_are_the_same_algorithms():
    m = tolvane.read(EXAMPLES / "asia.net", evidence=EXAMPLES / "asia.evid")
    for name, code in tolvane.ALGORITHMS.items():
        if name == "gls":
            continue
        by_name, by_code = tolvane.solve(m, name), tolvane.solve(m, code)
        assert (by_name.log10, by_name.nodes) == (by_code.log10, by_code.nodes)


def test_impossible_evidence_has_value_zero():
    m = tolvane.Model([2, 2], [((0, 1), np.array([[1.0, 0.0], [0.0, 1.0]]))], {0: 0, 1: 1})
    for algorithm in EXACT:
        for determinism in (False, True):
            r = tolvane.solve(m, algorithm, determinism=determinism)
            assert (r.log10, r.value, r.optimal) == (-math.inf, 0.0, True)


def test_values_outside_the_double_range_keep_their_logarithm():
    m = tolvane.Model([2] * 400, [((v,), np.array([1e-2, 1e-3])) for v in range(400)])
    r = tolvane.solve(m)
    assert r.log10 == pytest.approx(-800.0) and r.value is None
    assert not r.assignment.any()


@pytest.mark.parametrize("seed", range(4))
def test_solves_in_one_process_equal_separate_program_runs(tmp_path, seed):
    rng = np.random.default_rng(100 + seed)
    models = [random_model(rng), tolvane.read(EXAMPLES / "asia.net", evidence=EXAMPLES / "asia.evid")]
    settings = {"ubl": "gls", "ubg": "gls"} if seed == 3 else {}  # the random generator
    expected = []
    for i, m in enumerate(models):
        m.write_uai(tmp_path / ("m%d.uai" % i))
        evid = tmp_path / ("m%d.uai.evid" % i)
        expected.append(run_program(tmp_path, tmp_path / ("m%d.uai" % i),
                                    evid if evid.exists() else None, settings))
    kwargs = {"local_bound": "gls", "global_bound": "gls"} if seed == 3 else {}
    for m, (value, assignment, nodes) in zip(models + models, expected + expected):
        r = tolvane.solve(m, **kwargs)
        assert value_text(r.log10) == value
        np.testing.assert_array_equal(r.assignment, assignment)
        assert r.nodes == nodes


def hard_grid(n=30):
    """A grid that the search does not finish quickly with a weak heuristic."""
    rng = np.random.default_rng(1)
    factors = []
    for r in range(n):
        for c in range(n):
            v = r * n + c
            factors.append(((v,), rng.random(2) + 0.1))
            if c + 1 < n:
                factors.append(((v, v + 1), rng.random((2, 2)) + 0.1))
            if r + 1 < n:
                factors.append(((v, v + n), rng.random((2, 2)) + 0.1))
    return tolvane.Model([2] * (n * n), factors)


WEAK = dict(ibound=2, cache_bound=0, tighten="none", determinism=False, prune=False, ibtime=False,
            local_search=False)


def solves_asia_afterwards():
    m = tolvane.read(EXAMPLES / "asia.net", evidence=EXAMPLES / "asia.evid")
    assert round(tolvane.solve(m).log10, 5) == -1.58614


# (algorithm, grid side, whether the search can find a solution before it
# ends, settings beside WEAK). None of them ends within the limit; how many
# solutions the dynamic search finds first depends on how fast the machine is
# (it usually finds several within a hundredth of the limit), so the result
# is checked against what the callback heard. The local search beside the
# search finds one where the search alone does not.
LIMITED = [("aobb", 30, False, {}), ("aobb-dynamic", 12, True, {}), ("aobf", 30, False, {}),
           ("aobb", 30, True, dict(local_search=True))]


@pytest.mark.parametrize("algorithm,side,finds,more", LIMITED)
def test_time_limit_ends_with_the_best_solution_found(algorithm, side, finds, more):
    seen = []
    m = hard_grid(side)
    r = tolvane.solve(m, algorithm, time_limit=0.3, on_incumbent=lambda log10, s: seen.append(log10),
                      **dict(WEAK, **more))
    assert (r.optimal, r.outcome) == (False, "time limit")
    if seen:
        assert finds
        assert r.log10 == seen[-1]
        assert log10_score(m, r.assignment) == pytest.approx(r.log10, abs=1e-9)
    else:
        assert (r.log10, r.value, r.assignment) == (None, None, None)
    solves_asia_afterwards()


class Stop(Exception):
    pass


def test_an_exception_of_the_callback_stops_the_solve_and_comes_out():
    calls = []

    def callback(log10, seconds):
        calls.append(log10)
        raise Stop("enough")

    with pytest.raises(Stop, match="enough"):
        tolvane.solve(hard_grid(12), "aobb-dynamic", on_incumbent=callback, **WEAK)
    assert len(calls) == 1
    solves_asia_afterwards()


def test_an_interrupt_raised_by_the_callback_is_keyboard_interrupt():
    def callback(log10, seconds):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        tolvane.solve(hard_grid(12), "aobb-dynamic", on_incumbent=callback, **WEAK)
    solves_asia_afterwards()


@pytest.mark.parametrize("algorithm", ["aobb", "aobf"])
def test_ctrl_c_stops_the_search(algorithm):
    # Unstopped, the search would run for hours (the suite's time-out would
    # end it); how soon it stops depends on the machine's load, so that is
    # not measured.
    timer = threading.Timer(0.3, lambda: os.kill(os.getpid(), signal.SIGINT))
    timer.start()
    with pytest.raises(KeyboardInterrupt):
        tolvane.solve(hard_grid(), algorithm, **WEAK)
        time.sleep(2)  # the signal came before the solve: Python's own handler raises here
    timer.join()
    with pytest.raises(KeyboardInterrupt):  # Python's own handler is back
        os.kill(os.getpid(), signal.SIGINT)
        time.sleep(2)
    solves_asia_afterwards()


def test_ctrl_c_at_any_moment_of_the_call_stops_it():
    # A signal that lands while the call converts its arguments, before the
    # solve listens for it, must not be lost (the solve would run for hours).
    m = hard_grid()
    for delay in [0, 0.0002, 0.0005, 0.001, 0.002, 0.004, 0.008, 0.016]:
        timer = threading.Timer(delay, lambda: os.kill(os.getpid(), signal.SIGINT))
        with pytest.raises(KeyboardInterrupt):
            timer.start()
            tolvane.solve(m, "aobb", **WEAK)
            time.sleep(2)  # the signal came before the solve
        timer.join()


def test_the_solve_releases_the_gil():
    # The model is built before the thread starts, so that this thread can
    # run only while the solve is in the solver: holding the lock there, it
    # would let this thread count to a few at most, whatever the load.
    done = threading.Event()
    failures = []
    m = hard_grid()

    def solve():
        try:
            tolvane.solve(m, time_limit=0.5, **WEAK)
        except BaseException as e:  # reported below: a solve that raises must not hang the test
            failures.append(e)
        finally:
            done.set()

    thread = threading.Thread(target=solve)
    count = 0
    thread.start()
    give_up = time.monotonic() + 120
    while not done.is_set() and time.monotonic() < give_up:
        count += 1
        time.sleep(0.001)
    thread.join(timeout=10)
    assert done.is_set(), "the solve did not end within its time limit"
    assert not failures, failures
    assert count > 10


def test_quiet_unless_verbose(capfd):
    m = tolvane.read(EXAMPLES / "asia.net", evidence=EXAMPLES / "asia.evid")
    tolvane.solve(m)
    tolvane.solve(m, "aobf")
    assert capfd.readouterr() == ("", "")
    tolvane.solve(m, verbose=True)
    out = capfd.readouterr().out
    assert "AOBB started" in out and "optimal solution cost:\t0.0259334 (-1.58614)" in out


BAD_SETTINGS = [
    (dict(algorithm="dfs"), ValueError, "algorithm 'dfs' is not one of aobb"),
    (dict(algorithm=5), ValueError, "algorithm code 5"),
    (dict(tree="metis"), ValueError, "tree 'metis'"),
    (dict(tree="none"), ValueError, "the search needs a pseudo tree"),
    (dict(tighten="MM"), ValueError, "tighten 'MM'"),
    (dict(ibound=-1), ValueError, "ibound is -1"),
    (dict(time_limit=-1), ValueError, "time_limit is -1.0"),
    (dict(memory_mb=float("nan")), ValueError, "memory_mb is nan"),
    (dict(on_incumbent=3), TypeError, "on_incumbent"),
    (dict(algorithm="mbe", ibound=0), ValueError, "needs an i-bound of 1 or more"),
    (dict(ibound=2**40), ValueError, "ibound is 1099511627776, it must be from 0 to 64"),
    (dict(ibound=65), ValueError, "ibound is 65, it must be from 0 to 64"),
    (dict(cache_bound=2**40), ValueError, "cache_bound is 1099511627776, it must be from 0 to 2147483647"),
    (dict(rounds=2**40), ValueError, "rounds is 1099511627776"),
    (dict(algorithm="gls", time_limit=0.5), ValueError, "time_limit is 0.5; gls makes one try of whole seconds"),
]


@pytest.mark.parametrize("settings,error,message", BAD_SETTINGS)
def test_bad_settings(settings, error, message):
    m = tolvane.read(EXAMPLES / "asia.net")
    with pytest.raises(error, match=message):
        tolvane.solve(m, **settings)


def test_an_ibound_too_large_for_the_machine_is_a_warning(capfd):
    # A 4-cycle of two binary and two large variables: at i-bound 2 the
    # tables are small, from 3 on one of them pairs the large variables
    # (128 GB), which no machine of less than 170 GB can give.
    big = 2**17
    memory = os.sysconf("SC_PHYS_PAGES") * os.sysconf("SC_PAGE_SIZE")
    if memory * 0.75 >= big * big * 8:
        pytest.skip("this machine has room for the tables")
    rng = np.random.default_rng(1)
    m = tolvane.Model([2, big, 2, big], [((1, 0), rng.random((big, 2))), ((3, 0), rng.random((big, 2))),
                                         ((3, 2), rng.random((big, 2))), ((1, 2), rng.random((big, 2)))])
    with pytest.warns(UserWarning, match=r"the tables of i-bound 17 would take \d+ MB, more than the "
                                         r"\d+ MB this machine can give them; running i-bound 2 instead"):
        bound = tolvane.upper_bound(m, ibound=17, memory_mb=0, prune=False)
    assert bound >= brute_force_of_cycle(m) - 1e-9
    assert capfd.readouterr() == ("", "")


def brute_force_of_cycle(m):
    """log10 of the best assignment of the 4-cycle, by its two binary variables."""
    tables = [t for _, t in m.factors]
    best = -math.inf
    for b0 in range(2):
        for b2 in range(2):
            best = max(best, math.log10(max(tables[0][:, b0] * tables[3][:, b2])) +
                       math.log10(max(tables[1][:, b0] * tables[2][:, b2])))
    return best


def test_hypergraph_tree_of_a_single_function_is_refused():
    m = tolvane.Model([2, 2], [((0, 1), np.ones((2, 2)))])
    # Pruning would leave one value of each variable and nothing to split.
    with pytest.raises(ValueError, match="Hypergraph is disconnected."):
        tolvane.solve(m, tree="hypergraph", prune=False)
