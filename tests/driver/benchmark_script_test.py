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
        # not checked; on a machine so busy that the spinning child gets
        # less than a sixth of a core, the wall-clock guard stops it first,
        # which is the same behaviour.
        # The child notes the CPU limit it runs under once it has one, so the
        # test sees the limit itself whichever guard stops the child.
        with tempfile.TemporaryDirectory() as folder:
            seen = os.path.join(folder, 'limit')
            program = write_program(
                folder, 'tolvane',
                'while [ "$(ulimit -t)" = unlimited ]; do sleep 0.05; done\n'
                'ulimit -t > %s\nwhile :; do :; done\n' % seen)
            status, out, err = run_script('--bin', program, '--no-peer', '--reps', '1',
                                          '--limit', '1', 's386-ev1')
            with open(seen) as fh:
                self.assertNotEqual(fh.read().strip(), '')
        self.assertEqual(status, 1, out + err)
        self.assertRegex(
            out, r'FAIL  stopped (past the CPU limit|after \d+s of wall-clock time)')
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


class AnytimeRace(unittest.TestCase):
    def test_the_best_value_held_at_each_moment(self):
        race = benchmark.Race(benchmark.TOLVANE_SOLUTION, lambda v: v)
        lines = [('    -incumbent: time 0.1000, nodes 5, log10 -9 (bound -2)\n', 0.5),
                 ('   out of time: no\n', 0.7),
                 ('    -incumbent: time 2.0000, nodes 9, log10 -7\n', 2.0),
                 ('    -incumbent: time 30.0000, nodes 99, log10 -6.5 (bound -6)\n', 30.0),
                 # A line read after the program ended has no CPU figure.
                 ('    -incumbent: time 31.0000, nodes 99, log10 -1\n', None)]
        for line, cpu in lines:
            race.watch(line, cpu)
        self.assertEqual([race.held(t) for t in (0.1, 1, 10, 60)], [None, -9, -7, -6.5])
        # At the end, the value the run reported counts too.
        self.assertEqual(race.held(None, -6.25), -6.25)
        self.assertEqual(race.held(None, None), -6.5)

    def test_toulbar2_energies_are_natural_logarithms(self):
        race = benchmark.Race(benchmark.TOULBAR2_SOLUTION, lambda e: -e / benchmark.math.log(10))
        race.watch('New solution: 162857979 energy: 189.702 prob: 4.108e-83 (0 backtracks, '
                   '74 nodes, depth 76)\n', 0.2)
        race.watch('Optimality gap: [117375535, 160652921] 26.938 % (288 backtracks)\n', 0.3)
        self.assertEqual(len(race.points), 1)
        self.assertAlmostEqual(race.held(1), -82.3865, places=4)

    def test_lines_are_heard_as_they_come(self):
        seen = []
        with tempfile.TemporaryDirectory() as folder:
            program = write_program(folder, 'lines', 'echo one; echo two >&2; echo three\n')
            cpu, out, note = benchmark.cpu_run([program], folder, 5,
                                               lambda line, cpu: seen.append(line))
        self.assertEqual((out, note), ('one\nthree\n', ''))
        self.assertEqual(seen, ['one\n', 'three\n'])

    def test_networks_not_proved_get_a_race_row(self):
        # s386-ev1 (reference -3.9133899436), tolvane stopped with two
        # solutions, toulbar2 with one of energy 9.2103 (log10 -4).
        tolvane = ("printf -- '    -incumbent: time 0.1, nodes 5, log10 -4.5\\n'\n"
                   "printf -- '    -incumbent: time 0.2, nodes 9, log10 -3.95 (bound -3)\\n'\n"
                   "printf -- '-3.95' > \"$4\"\necho '   out of time: yes'\n")
        toulbar2 = "echo 'New solution: 9 energy: 9.2103 prob: 1e-04 (0 backtracks)'\n"
        with tempfile.TemporaryDirectory() as folder:
            program = write_program(folder, 'tolvane', tolvane)
            write_program(folder, 'toulbar2', toulbar2)
            status, out, err = run_script('--bin', program, '--reps', '1', '--limit', '20',
                                          's386-ev1', path=folder)
        self.assertEqual(status, 1, out + err)
        rows = out.splitlines()
        at = rows.index(next(r for r in rows if r.startswith('anytime race')))
        self.assertEqual(rows[at + 1].split(), ['network', 'program', '1s', '10s', 'end'])
        self.assertEqual(rows[at + 2].split(), ['s386-ev1', 'tolvane', '-3.950', '-3.950',
                                                '-3.950'])
        self.assertEqual(rows[at + 3].split(), ['toulbar2', '-4.000', '-4.000', '-4.000'])

    def test_proved_networks_get_no_race_row(self):
        status, out, err = run_script('--bin', TOLVANE, '--no-peer', '--reps', '1', 's386-ev1')
        self.assertEqual(status, 0, out + err)
        self.assertNotIn('anytime race', out)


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
