#!/usr/bin/python3
"""The JSON lines of `json = FILE` for every algorithm code, against the
value file, the assignment file (both layouts) and the console's named
assignment of the same run."""
import json
import math
import os
import re
import subprocess
import tempfile
import unittest

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TOLVANE = os.environ.get('TOLVANE_BIN', os.path.join(ROOT, 'build', 'tolvane'))
ASIA = os.path.join(ROOT, 'examples', 'asia.bif')
ASIA_EVIDENCE = os.path.join(ROOT, 'examples', 'asia-bif.evid')
TEXT_NETWORK = os.path.join(ROOT, 'benchmarks', 's386-ev1.txt.gz')
DEPTH_FIRST = {3, 4, 30, 40, 300, 400, 3000, 4000}
ASIA_NAMES = ['asia', 'tub', 'smoke', 'lung', 'bronc', 'either', 'xray', 'dysp']

# Every code that solves a file: (code, exact, gives an assignment).
CODES = [(1, False, False), (3, True, True), (4, True, True), (30, True, True),
         (40, True, True), (300, True, True), (400, True, True), (3000, True, True),
         (4000, True, True), (9, True, True), (10, True, True), (80, False, True)]


def run(folder, network, evidence, lines):
    params = os.path.join(folder, 'p.params')
    with open(params, 'w') as fh:
        fh.write(''.join(line + '\n' for line in lines))
    args = [TOLVANE, network] + ([evidence] if evidence else []) + [params, 'value.txt']
    p = subprocess.run(args, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       universal_newlines=True)
    return p


def read(folder, name):
    with open(os.path.join(folder, name)) as fh:
        return fh.read()


class JsonOfEveryCode(unittest.TestCase):
    def test_every_code(self):
        for code, exact, assigns in CODES:
            with self.subTest(code=code), tempfile.TemporaryDirectory() as folder:
                text = code == 80
                lines = ['a = %d' % code, 'h = minfill', 'ib = 3',
                         'cb = 0,4' if code in DEPTH_FIRST else '',
                         'json = out.jsonl', 'names = yes']
                if assigns and not text:
                    lines += ['assignment = mpe.txt']
                if code == 80:
                    lines += ['l = 1']
                p = run(folder, TEXT_NETWORK if text else ASIA, None if text else ASIA_EVIDENCE,
                        lines)
                self.assertEqual(p.returncode, 0, p.stderr)
                records = [json.loads(line) for line in read(folder, 'out.jsonl').splitlines()]
                # Two cache bounds make two solves of a depth-first code.
                self.assertEqual(len(records), 2 if code in DEPTH_FIRST else 1)
                last = records[-1]
                self.assertEqual(last['code'], code)
                self.assertEqual(last['settings']['a'], str(code))
                self.assertEqual(last['settings']['json'], 'out.jsonl')
                self.assertTrue(last['found'])
                self.assertEqual(last['optimal'], exact)
                # Code 80 writes no value file.
                if not text:
                    self.assertAlmostEqual(last['log10'], float(read(folder, 'value.txt')),
                                           places=5)
                self.assertAlmostEqual(last['value'], 10 ** last['log10'], delta=1e-12)
                self.assertIsNone(last['bound_log10'])
                if not assigns:
                    self.assertIsNone(last['assignment'])
                    self.assertIsNone(last['named'])
                    continue
                if text:
                    # Code 80 writes neither a value nor an assignment file:
                    # one value for each of the network's 172 variables.
                    self.assertEqual(len(last['assignment']), 172)
                    self.assertEqual(len(last['named']), 172)
                    self.assertEqual(last['outcome'], 'lower bound')
                    continue
                words = read(folder, 'mpe.txt').split()
                self.assertEqual(words[0], 'MPE')
                self.assertEqual(last['assignment'], [int(w) for w in words[2:]])
                self.assertEqual(last['outcome'], 'solved')
                self.assertEqual(list(last['named']), ASIA_NAMES)
                yes_no = ['yes', 'no']
                self.assertEqual(list(last['named'].values()),
                                 [yes_no[x] for x in last['assignment']])
                # The console's block after each result block says the same.
                block = ''.join('   %s = %s\n' % kv for kv in last['named'].items())
                self.assertIn('MPE assignment:\n' + block, p.stdout)

    def test_named_assignment_file(self):
        with tempfile.TemporaryDirectory() as folder:
            p = run(folder, ASIA, ASIA_EVIDENCE,
                    ['a = 3', 'h = minfill', 'ib = 3', 'cb = 4', 'assignment = mpe.txt',
                     'assignmentlayout = names', 'json = out.jsonl'])
            self.assertEqual(p.returncode, 0, p.stderr)
            record = json.loads(read(folder, 'out.jsonl'))
            lines = read(folder, 'mpe.txt').splitlines()
            self.assertEqual(lines[:2], ['MPE', '8'])
            self.assertEqual(dict(line.split(' ') for line in lines[2:]), record['named'])

    def test_unnamed_variables_show_numbers(self):
        # A UAI network has no names: numbers stand for them.
        with tempfile.TemporaryDirectory() as folder:
            uai = os.path.join(folder, 'two.uai')
            with open(uai, 'w') as fh:
                fh.write('MARKOV\n2\n2 3\n1\n2 0 1\n6\n0.1 0.2 0.3 0.9 0.4 0.5\n')
            p = run(folder, uai, None, ['a = 3', 'h = minfill', 'ib = 2', 'cb = 0', 'names = yes',
                                        'json = out.jsonl'])
            self.assertEqual(p.returncode, 0, p.stderr)
            record = json.loads(read(folder, 'out.jsonl'))
            self.assertEqual(record['assignment'], [1, 0])
            self.assertEqual(record['named'], {'0': '1', '1': '0'})
            self.assertAlmostEqual(record['log10'], math.log10(0.9))
            self.assertIn('MPE assignment:\n   0 = 1\n   1 = 0\n', p.stdout)

    def test_unwritable_json_file_fails_before_solving(self):
        with tempfile.TemporaryDirectory() as folder:
            p = run(folder, ASIA, ASIA_EVIDENCE,
                    ['a = 3', 'h = minfill', 'ib = 3', 'cb = 4', 'json = no/such/folder/out.jsonl'])
            self.assertEqual(p.returncode, 1)
            self.assertIn('cannot write the JSON file no/such/folder/out.jsonl', p.stderr)
            self.assertNotIn('AOBB started', p.stdout)


class SplitAnswers(unittest.TestCase):
    """A solve cut by --split, solved by --solve-subproblem and put together
    by --combine answers as the single run does: the same JSON line (nodes
    and seconds aside), named assignment and assignment file in the names
    layout; the split and the subproblems write none of them."""

    LINES = ['a = 3', 'h = minfill', 'ib = 2', 'cb = 0', 'split = 4', 'names = yes',
             'json = out.jsonl', 'assignment = mpe.txt', 'assignmentlayout = names']

    def tolvane(self, folder, args):
        # No first search in the split, so that it cuts asia into subproblems.
        env = dict(os.environ, TOLVANE_SPLIT_READINGS='0')
        p = subprocess.run([TOLVANE] + args, cwd=folder, stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, universal_newlines=True, env=env)
        self.assertEqual(p.returncode, 0, p.stderr)
        return p

    def split_and_solve(self, folder, lines):
        """The split of asia and every subproblem solved: what each printed."""
        with open(os.path.join(folder, 'p.params'), 'w') as fh:
            fh.write(''.join(line + '\n' for line in lines))
        outputs = [self.tolvane(folder, ['--split', ASIA, ASIA_EVIDENCE, 'p.params',
                                         'split']).stdout]
        count = int(re.search(r'subproblems (\d+)', read(folder, 'split/manifest')).group(1))
        self.assertGreater(count, 1)
        for k in range(count):
            outputs.append(self.tolvane(folder, ['--solve-subproblem', 'split', str(k)]).stdout)
        return outputs

    def test_combine_answers_as_the_single_run(self):
        with tempfile.TemporaryDirectory() as single, tempfile.TemporaryDirectory() as folder:
            p = run(single, ASIA, ASIA_EVIDENCE, self.LINES)
            self.assertEqual(p.returncode, 0, p.stderr)
            expected = json.loads(read(single, 'out.jsonl'))
            outputs = self.split_and_solve(folder, self.LINES)
            for out in outputs:
                self.assertNotIn('MPE assignment', out)
            self.assertFalse(os.path.exists(os.path.join(folder, 'out.jsonl')))
            p = self.tolvane(folder, ['--combine', 'split', 'value.txt'])
            records = [json.loads(line) for line in read(folder, 'out.jsonl').splitlines()]
            self.assertEqual(len(records), 1)
            got = records[0]
            for key in ('nodes', 'seconds'):
                self.assertIsInstance(got.pop(key), (int, float))
                expected.pop(key)
            self.assertEqual(got, expected)
            self.assertEqual(list(got['named']), ASIA_NAMES)
            block = ''.join('   %s = %s\n' % kv for kv in got['named'].items())
            self.assertIn('END.\nMPE assignment:\n' + block, p.stdout)
            self.assertEqual(read(folder, 'mpe.txt'), read(single, 'mpe.txt'))
            self.assertEqual(read(folder, 'value.txt'), read(single, 'value.txt'))

    def test_unwritable_json_file_writes_nothing(self):
        with tempfile.TemporaryDirectory() as folder:
            self.split_and_solve(folder, self.LINES[:-3] + ['json = no/such/folder/out.jsonl'])
            p = subprocess.run([TOLVANE, '--combine', 'split', 'value.txt'], cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               universal_newlines=True)
            self.assertEqual(p.returncode, 1)
            self.assertIn('cannot write the JSON file no/such/folder/out.jsonl', p.stderr)
            self.assertFalse(os.path.exists(os.path.join(folder, 'value.txt')))


class SettingsInEffect(unittest.TestCase):
    def test_settings_option_prints_what_the_json_lines_carry(self):
        with tempfile.TemporaryDirectory() as folder:
            lines = ['a = 3', 'h = minfill', 'ib = 17', 'cb = 4', 'json = out.jsonl',
                     'ib = 12', 'l = 5', 'l = 60']
            p = run(folder, ASIA, ASIA_EVIDENCE, lines)
            self.assertEqual(p.returncode, 0, p.stderr)
            # ib given twice adds a solve; l given twice takes the last line.
            self.assertIn('line 6: key "ib" is given again (line 3): the run takes the values '
                          'of both lines, one solve each', p.stderr)
            self.assertIn('line 8: key "l" is given again: this line replaces line 7', p.stderr)
            records = [json.loads(line) for line in read(folder, 'out.jsonl').splitlines()]
            self.assertEqual([r['ibound'] for r in records], [17, 12])
            s = subprocess.run([TOLVANE, '--settings', 'p.params'], cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               universal_newlines=True)
            self.assertEqual(s.returncode, 0)
            self.assertEqual(s.stderr, p.stderr.replace(os.path.join(folder, ''), ''))
            shown = {}
            for line in s.stdout.splitlines():
                if line.startswith('# '):
                    self.assertTrue(line.endswith(': not set'), line)
                    shown[line[2:-len(': not set')]] = ''
                else:
                    key, value = line.split(' = ')
                    shown[key] = value
            # The JSON's settings name the input file of the command line.
            self.assertEqual(dict(shown, f=ASIA), records[0]['settings'])
            self.assertEqual((shown['ib'], shown['l'], shown['cs'], shown['tighten']),
                             ('17,12', '60', 'classic', 'none'))

    def test_settings_of_a_missing_file(self):
        p = subprocess.run([TOLVANE, '--settings', '/no/such.params'], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, universal_newlines=True)
        self.assertEqual((p.returncode, p.stdout), (1, ''))
        self.assertEqual(p.stderr, 'Problem opening file /no/such.params, exiting.\n')


if __name__ == '__main__':
    unittest.main()
