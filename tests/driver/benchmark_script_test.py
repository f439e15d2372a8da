#!/usr/bin/python3
"""scripts/benchmark: the value checks on a few small networks with the real
program, the faults it must catch with stand-in programs, and the
sorted-scope copies it hands to toulbar2."""
import importlib.machinery
import importlib.util
import os
import random
import stat
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SCRIPT = os.path.join(ROOT, 'scripts', 'benchmark')
TOLVANE = os.environ.get('TOLVANE_BIN', os.path.join(ROOT, 'build', 'tolvane'))

loader = importlib.machinery.SourceFileLoader('benchmark', SCRIPT)
benchmark = importlib.util.module_from_spec(importlib.util.spec_from_loader('benchmark', loader))
loader.exec_module(benchmark)


def run_script(*args, path=None):
    env = dict(os.environ)
    if path is not None:
        env['PATH'] = path + os.pathsep + env['PATH']
    p = subprocess.run([SCRIPT] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       env=env, universal_newlines=True)
    return p.returncode, p.stdout, p.stderr


def write_program(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, 'w') as fh:
        fh.write('#!/bin/sh\n' + body)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
    return path


class ValueChecks(unittest.TestCase):
    def test_small_networks_pass_with_the_program(self):
        for form in ('net', 'uai'):
            with self.subTest(form=form):
                status, out, err = run_script('--bin', TOLVANE, '--no-peer', '--reps', '1',
                                              '--limit', '20', '--form', form,
                                              's386-ev1', 'grid90-14-1', 'c499-ev1')
                self.assertEqual(status, 0, out + err)
                rows = out.splitlines()
                self.assertEqual([r.split()[0] for r in rows[1:4]],
                                 ['grid90-14-1', 'c499-ev1', 's386-ev1'])
                self.assertTrue(all(r.split()[-1] == 'PASS' for r in rows[1:4]), out)
                self.assertEqual(rows[-1], '3 passed, 0 failed')

    def test_verdicts(self):
        # (value, algorithm code, passes) against the reference -20, tol 2e-4.
        cases = [(-20.0001, 3, True), (-20.001, 3, False), (-19.999, 9, False), (None, 3, False),
                 (-19.0, 1, True), (-20.0001, 1, True), (-20.001, 1, False),
                 (-25.0, 80, True), (-19.9999, 80, True), (-19.99, 80, False)]
        for value, code, passes in cases:
            with self.subTest(value=value, code=code):
                self.assertEqual(benchmark.value_verdict(value, -20.0, code)[0], passes)

    def test_faulty_programs_fail(self):
        # s386-ev1: reference -3.9133899436; variable 18 is observed at 1.
        right = ("printf -- '-3.91339' > \"$4\"\n"
                 "printf 'MPE 172' > assignment.txt\n"
                 "for i in $(seq 172); do printf ' 0' >> assignment.txt; done\n")
        cases = [('wrong value', "printf -- '-3.8' > \"$4\"\n", 'differs by'),
                 ('no value', 'exit 0\n', 'no value'),
                 ('error', 'echo broken >&2; exit 1\n', 'exit status 1 broken'),
                 ('out of time', "printf -- '-3.91339' > \"$4\"\necho '   out of time: yes'\n",
                  'out of time'),
                 ('assignment against the evidence', right,
                  'assignment disagrees with the evidence')]
        with tempfile.TemporaryDirectory() as folder:
            for what, body, note in cases:
                with self.subTest(what):
                    program = write_program(folder, 'tolvane', body)
                    status, out, err = run_script('--bin', program, '--no-peer', '--reps', '1',
                                                  's386-ev1')
                    self.assertEqual(status, 1, out + err)
                    self.assertIn('FAIL  ' + note, out)
                    self.assertEqual(out.splitlines()[-1], '0 passed, 1 failed')

    def test_a_program_past_the_cpu_limit_is_stopped(self):
        # The limit is set on the child after it has started; it must still
        # hold, and the row says why the run failed. How much CPU the child
        # had when the signal came depends on the machine's load, so it is
        # not checked.
        with tempfile.TemporaryDirectory() as folder:
            program = write_program(folder, 'tolvane', 'while :; do :; done\n')
            status, out, err = run_script('--bin', program, '--no-peer', '--reps', '1',
                                          '--limit', '1', 's386-ev1')
        self.assertEqual(status, 1, out + err)
        self.assertIn('FAIL  stopped past the CPU limit', out)
        self.assertEqual(out.splitlines()[-1], '0 passed, 1 failed')

    def test_bad_arguments_are_refused(self):
        cases = [(['no-such-network'], 'unknown network(s): no-such-network'),
                 (['--params', 'examples/no.params'], '--params examples/no.params: no such file'),
                 (['--limit', '0'], '--limit and --reps must be positive'),
                 (['--bin', '/nonexistent/tolvane'], '/nonexistent/tolvane: no such program')]
        for args, message in cases:
            with self.subTest(args=args):
                status, out, err = run_script(*(['--bin', TOLVANE] + args))
                self.assertEqual((status, out), (2, ''))
                self.assertIn(message, err)


class Peer(unittest.TestCase):
    def test_a_wrong_peer_optimum_is_reported(self):
        # A stand-in toulbar2 that claims an optimum of energy 1 (log10 -0.43).
        with tempfile.TemporaryDirectory() as folder:
            write_program(folder, 'toulbar2', "echo 'Optimum: 1 energy: 1.000 prob: 3.679e-01'\n")
            status, out, err = run_script('--bin', TOLVANE, '--reps', '1', 's386-ev1', path=folder)
        self.assertEqual(status, 0, out + err)
        self.assertIn('toulbar2 optimum -0.434294 is not the reference', out)
        self.assertIn('both proved: 0 of 1', out)

    @unittest.skipUnless(benchmark.shutil.which('toulbar2'), 'toulbar2 is not installed')
    def test_both_prove_a_small_network(self):
        status, out, err = run_script('--bin', TOLVANE, '--reps', '1', 's386-ev1')
        self.assertEqual(status, 0, out + err)
        self.assertIn('both proved: 1 of 1', out)


class SortedScopes(unittest.TestCase):
    def test_a_table_follows_its_sorted_scope(self):
        model = benchmark.UaiModel('BAYES 2 2 3 1 2 1 0 6 a b c d e f')
        copy = model.sorted_scopes()
        self.assertEqual(copy.scopes, [[0, 1]])
        self.assertEqual(copy.tables, [['a', 'c', 'e', 'b', 'd', 'f']])

    def test_every_assignment_keeps_its_value(self):
        for name in ('uai14-Pedigree_12', 'uai06-BN_95'):
            model = benchmark.UaiModel(benchmark.read_text(
                os.path.join(ROOT, 'benchmarks', name + '.uai.gz')))
            with tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, 'copy.uai')
                model.sorted_scopes().write(path)
                copy = benchmark.UaiModel(benchmark.read_text(path))
            self.assertTrue(any(s != sorted(s) for s in model.scopes))
            self.assertTrue(all(s == sorted(s) for s in copy.scopes))
            draw = random.Random(1)
            for _ in range(50):
                values = [draw.randrange(d) for d in model.domains]
                for f, (scope, table) in enumerate(zip(model.scopes, model.tables)):
                    self.assertEqual(copy.tables[f][copy.index(copy.scopes[f], values)],
                                     table[model.index(scope, values)], '%s table %d' % (name, f))


if __name__ == '__main__':
    unittest.main()
