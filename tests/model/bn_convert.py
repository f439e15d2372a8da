#!/usr/bin/python3
"""An independent converter of Bayesian networks for the tests, standard
library only: UAI (BAYES, one table per variable, the child last) to BIF,
XMLBIF or Hugin net, and BIF (as the public repositories write it) to UAI.

    bn_convert.py bif|xmlbif|hugin IN.uai[.gz] OUT
    bn_convert.py uai IN.bif OUT.uai
"""
import gzip
import itertools
import re
import sys


def read_uai(path):
    """(domains, parents, tables): tables[v] over parents[v] + [v], v fastest."""
    opener = gzip.open if open(path, 'rb').read(2) == b'\x1f\x8b' else open
    with opener(path, 'rt') as fh:
        tokens = fh.read().split()
    assert tokens[0] == 'BAYES', path + ' is not a BAYES network'
    pos = 1

    def take():
        nonlocal pos
        pos += 1
        return tokens[pos - 1]

    n = int(take())
    domains = [int(take()) for _ in range(n)]
    scopes = []
    for _ in range(int(take())):
        scopes.append([int(take()) for _ in range(int(take()))])
    parents, tables = [None] * n, [None] * n
    for scope in scopes:
        values = [float(take()) for _ in range(int(take()))]
        child = scope[-1]
        assert tables[child] is None, 'two tables of variable %d' % child
        parents[child], tables[child] = scope[:-1], values
    assert all(t is not None for t in tables), 'a variable without table'
    return domains, parents, tables


def var(v):
    return 'x%d' % v


def state(v, k):
    return 'x%d_%d' % (v, k)


def rows(domains, parents):
    """Every configuration of the parents, the first slowest."""
    return list(itertools.product(*[range(domains[p]) for p in parents]))


def write_bif(domains, parents, tables, out):
    out.write('network converted {\n}\n')
    for v, d in enumerate(domains):
        out.write('variable %s {\n  type discrete [ %d ] { %s };\n}\n'
                  % (var(v), d, ', '.join(state(v, k) for k in range(d))))
    for v, d in enumerate(domains):
        ps = parents[v]
        head = var(v) + (' | ' + ', '.join(var(p) for p in ps) if ps else '')
        out.write('probability ( %s ) {\n' % head)
        configurations = rows(domains, ps)
        if not ps:
            out.write('  table %s;\n' % ', '.join(repr(x) for x in tables[v]))
        # The rows in reverse order: a reader must place them by state name.
        for r in reversed(range(len(configurations) if ps else 0)):
            out.write('  (%s) %s;\n' % (', '.join(state(p, k) for p, k in zip(ps, configurations[r])),
                                        ', '.join(repr(x) for x in tables[v][r * d:(r + 1) * d])))
        out.write('}\n')


def write_xmlbif(domains, parents, tables, out):
    out.write('<?xml version="1.0"?>\n<BIF VERSION="0.3">\n<NETWORK>\n<NAME>converted</NAME>\n')
    for v, d in enumerate(domains):
        out.write('<VARIABLE TYPE="nature">\n  <NAME>%s</NAME>\n' % var(v))
        for k in range(d):
            out.write('  <OUTCOME>%s</OUTCOME>\n' % state(v, k))
        out.write('</VARIABLE>\n')
    for v in range(len(domains)):
        out.write('<DEFINITION>\n  <FOR>%s</FOR>\n' % var(v))
        for p in parents[v]:
            out.write('  <GIVEN>%s</GIVEN>\n' % var(p))
        out.write('  <TABLE>%s</TABLE>\n</DEFINITION>\n' % ' '.join(repr(x) for x in tables[v]))
    out.write('</NETWORK>\n</BIF>\n')


def nested(values, sizes):
    if not sizes:
        return repr(values[0])
    step = len(values) // sizes[0]
    return '(' + ' '.join(nested(values[i * step:(i + 1) * step], sizes[1:])
                          for i in range(sizes[0])) + ')'


def write_hugin(domains, parents, tables, out):
    out.write('net\n{\n}\n')
    for v, d in enumerate(domains):
        out.write('node %s\n{\n  states = (%s);\n}\n'
                  % (var(v), ' '.join('"%s"' % state(v, k) for k in range(d))))
    for v in range(len(domains)):
        ps = parents[v]
        out.write('potential ( %s | %s )\n{\n  data = %s;\n}\n'
                  % (var(v), ' '.join(var(p) for p in ps),
                     nested(tables[v], [domains[p] for p in ps] + [domains[v]])))


def read_bif(path):
    """(names, states, parents, tables) of a BIF file of rows and tables."""
    text = re.sub(r'//[^\n]*', '', open(path).read())
    names, states = [], []
    for m in re.finditer(r'variable\s+(\S+)\s*\{\s*type\s+discrete\s*\[\s*(\d+)\s*\]\s*'
                         r'\{([^}]*)\}', text):
        names.append(m.group(1))
        states.append([s.strip() for s in m.group(3).split(',')])
        assert len(states[-1]) == int(m.group(2))
    index = {name: v for v, name in enumerate(names)}
    parents, tables = [None] * len(names), [None] * len(names)
    for m in re.finditer(r'probability\s*\(([^)]*)\)\s*\{([^}]*)\}', text):
        child, _, given = m.group(1).partition('|')
        v = index[child.strip()]
        ps = [index[p.strip()] for p in given.split(',') if p.strip()]
        d = len(states[v])
        table = [None] * (d * len(rows([len(s) for s in states], ps)))
        for entry in m.group(2).split(';'):
            entry = entry.strip()
            if entry.startswith('table'):
                table = [float(x) for x in entry[5:].replace(',', ' ').split()]
            elif entry.startswith('('):
                config, _, values = entry[1:].partition(')')
                r = 0
                for p, s in zip(ps, config.split(',')):
                    r = r * len(states[p]) + states[p].index(s.strip())
                table[r * d:(r + 1) * d] = [float(x) for x in values.replace(',', ' ').split()]
        assert None not in table, 'a row missing in the table of ' + child
        parents[v], tables[v] = ps, table
    return names, states, parents, tables


def write_uai(domains, parents, tables, out):
    out.write('BAYES\n%d\n%s\n%d\n' % (len(domains), ' '.join(map(str, domains)), len(domains)))
    for v in range(len(domains)):
        scope = parents[v] + [v]
        out.write('%d %s\n' % (len(scope), ' '.join(map(str, scope))))
    for table in tables:
        out.write('\n%d\n%s\n' % (len(table), ' '.join(repr(x) for x in table)))


def main():
    target, source, destination = sys.argv[1:4]
    with open(destination, 'w') as out:
        if target == 'uai':
            _, states, parents, tables = read_bif(source)
            write_uai([len(s) for s in states], parents, tables, out)
        else:
            writer = {'bif': write_bif, 'xmlbif': write_xmlbif, 'hugin': write_hugin}[target]
            writer(*read_uai(source), out)


if __name__ == '__main__':
    main()
