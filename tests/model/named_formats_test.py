#!/usr/bin/python3
"""BIF, XMLBIF and Hugin net from the programs' side: benchmark networks
converted to each format by an independent converter (bn_convert.py) solve
to the value of their UAI form, the public BIF files to the value of their
UAI conversion, fennick reads them as it reads UAI, and a malformed file of
each format gets one line and status 1."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOLVANE = os.environ.get('TOLVANE_BIN', os.path.join(ROOT, 'build', 'tolvane'))
FENNICK = os.environ.get('FENNICK_BIN', os.path.join(ROOT, 'build', 'fennick'))
BENCHMARKS = os.path.join(ROOT, 'benchmarks')
EXAMPLES = os.path.join(ROOT, 'examples')
PARAMS = os.path.join(EXAMPLES, 'best.params')
FORMATS = ('bif', 'xmlbif', 'hugin')


def convert(target, source, destination):
    subprocess.run([sys.executable, os.path.join(HERE, 'bn_convert.py'), target, source,
                    destination], check=True)


def read(path):
    with open(path) as fh:
        return fh.read()


def run(*args, cwd):
    return subprocess.run(list(args), cwd=cwd, capture_output=True, text=True)


class NamedFormats(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='tolvane_named_formats_')

    def tearDown(self):
        shutil.rmtree(self.dir)

    def path(self, name):
        return os.path.join(self.dir, name)

    def value(self, network, evidence=None):
        """The solution-value file of a solve with the settings of best.params."""
        args = [TOLVANE, network] + ([evidence] if evidence else []) + [PARAMS, 'value.txt']
        p = run(*args, cwd=self.dir)
        self.assertEqual(p.returncode, 0, p.stdout + p.stderr)
        return read(self.path('value.txt'))

    def test_benchmark_networks_solve_to_their_uai_value_in_every_format(self):
        for name in ('uai06-BN_33', 'c499-ev1', 'uai06-BN_126'):
            uai = os.path.join(BENCHMARKS, name + '.uai.gz')
            evidence = os.path.join(BENCHMARKS, name + '.uai.evid')
            expected = self.value(uai, evidence)
            for target in FORMATS:
                with self.subTest(network=name, format=target):
                    converted = self.path(name + '.' + target)
                    convert(target, uai, converted)
                    self.assertEqual(self.value(converted, evidence), expected)

    def test_public_bif_files_solve_to_the_value_of_their_uai_form(self):
        for name in ('asia', 'cancer', 'earthquake', 'munin1'):
            with self.subTest(network=name):
                bif = os.path.join(HERE, 'data', name + '.bif')
                convert('uai', bif, self.path(name + '.uai'))
                self.assertEqual(self.value(bif), self.value(self.path(name + '.uai')))

    def test_asia_in_every_format_gives_the_value_of_the_projects_own_asia(self):
        # xray and dysp are variables 6 and 7 in every file, "yes" value 0.
        own = self.value(os.path.join(EXAMPLES, 'asia.net'), os.path.join(EXAMPLES, 'asia.evid'))
        evidence = os.path.join(EXAMPLES, 'asia-bif.evid')
        for network in (os.path.join(HERE, 'data', 'asia.bif'), os.path.join(EXAMPLES, 'asia.bif'),
                        os.path.join(EXAMPLES, 'asia.xml'),
                        os.path.join(EXAMPLES, 'asia.hugin.net')):
            with self.subTest(network=os.path.basename(network)):
                self.assertEqual(self.value(network, evidence), own)

    def test_fennick_reads_every_format_as_its_uai_form(self):
        uai = os.path.join(BENCHMARKS, 'c499-ev1.uai.gz')
        evidence = os.path.join(BENCHMARKS, 'c499-ev1.uai.evid')
        p = run(FENNICK, uai, evidence, 'uai.csv', cwd=self.dir)
        self.assertEqual(p.returncode, 0, p.stderr)
        expected = read(self.path('uai.csv'))
        for target in FORMATS:
            with self.subTest(format=target):
                convert(target, uai, self.path('c499.' + target))
                p = run(FENNICK, 'c499.' + target, evidence, target + '.csv', cwd=self.dir)
                self.assertEqual(p.returncode, 0, p.stderr)
                self.assertEqual(read(self.path(target + '.csv')), expected)

    def test_a_malformed_file_of_each_format_gets_one_line_and_status_1(self):
        cases = [
            ('bad.bif', 'network n {}\nvariable A { type discrete [ 2 ] { a0, a1 }; }\n'
                        'probability ( A ) { table 0.5; }\n',
             'bad.bif: line 3: the table of "A" has 1 values, its variables need 2'),
            ('bad.xml', '<BIF><NETWORK><VARIABLE TYPE="nature"><NAME>A</NAME>\n</NETWORK></BIF>',
             'bad.xml: line 2: </NETWORK> closes <VARIABLE> of line 1'),
            ('bad.net', 'net {}\nnode A { states = ("a0" "a1"); }\n'
                        'potential (A | B) { data = (1 0); }\n',
             'bad.net: line 3: the table of "A" names "B", which is not a declared variable'),
            ('other.xml', '<?xml version="1.0"?>\n<smile/>\n',
             'other.xml: an XML file without a BIF element, not an XMLBIF network'),
        ]
        for name, text, message in cases:
            with open(self.path(name), 'w') as fh:
                fh.write(text)
            for program in ('tolvane', 'fennick'):
                with self.subTest(file=name, program=program):
                    if program == 'tolvane':
                        p = run(TOLVANE, name, PARAMS, 'value.txt', cwd=self.dir)
                    else:
                        p = run(FENNICK, name, 'none.evid', 'out.csv', cwd=self.dir)
                    self.assertEqual(p.returncode, 1)
                    lines = p.stderr.splitlines()
                    self.assertEqual(len(lines), 1, p.stderr)
                    if program == 'tolvane' or not name.startswith('other'):
                        self.assertIn(message, lines[0])


if __name__ == '__main__':
    unittest.main()
