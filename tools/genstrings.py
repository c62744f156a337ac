#!/usr/bin/env python3
"""Turns the string files (id TAB text) into one sorted C++ table: genstrings.py OUT IN..."""
import sys

def unescape(s):
    out, i = [], 0
    while i < len(s):
        c = s[i]
        if c == '\\' and i + 1 < len(s):
            n = s[i + 1]
            out.append({'n': '\n', 'r': '\r', 't': '\t', '\\': '\\'}.get(n, '\\' + n))
            i += 2
        else:
            out.append(c)
            i += 1
    return ''.join(out)

def cpp_literal(s):
    b = s.encode('utf-8')
    return '"' + ''.join(chr(x) if 32 <= x < 127 and chr(x) not in '"\\?' else '\\%03o' % x for x in b) + '"'

def main(srcs, dst):
    rows = {}
    for src in srcs:
        read(src, rows)
    write(rows, dst)

def read(src, rows):
    for n, line in enumerate(open(src, encoding='utf-8'), 1):
        line = line.rstrip('\n')
        if not line or line.startswith('#'):
            continue
        key, sep, text = line.partition('\t')
        if not sep or not key.isdigit() or int(key) > 65535:
            sys.exit(f'{src}:{n}: expected "id<TAB>text"')
        if int(key) in rows:
            sys.exit(f'{src}:{n}: id {key} appears twice')
        rows[int(key)] = unescape(text)

def write(rows, dst):
    with open(dst, 'w', encoding='utf-8') as f:
        f.write('// Generated from resources/strings/strings.txt. Do not edit.\n')
        f.write('#include "resources/BuiltinStrings.h"\n\n')
        f.write('namespace {\nconstexpr BuiltinString kTable[] = {\n')
        for k in sorted(rows):
            f.write(f'  {{{k}, {cpp_literal(rows[k])}}},\n')
        f.write('};\n}  // namespace\n\n')
        f.write('std::span<const BuiltinString> BuiltinStringTable() { return kTable; }\n')

if __name__ == '__main__':
    main(sys.argv[2:], sys.argv[1])
