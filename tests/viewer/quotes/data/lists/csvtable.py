# The table Python's csv module reads from a price list: the first three fields of every row that
# is not blank, as JSON. A list that starts with a UTF-8 byte-order mark is UTF-8, so is one whose
# bytes are well-formed UTF-8; else cp1252. A list whose lines are partly UTF-8 (or that has the
# mark) and partly not is decoded line by line: well-formed UTF-8 lines as UTF-8, the rest as cp1252.
import csv, io, json, sys

path, delimiter = sys.argv[1], sys.argv[2]
with open(path, 'rb') as f:
    data = f.read()
mark = data.startswith(b'\xef\xbb\xbf')
body = data[3:] if mark else data


def utf8(line):
    try:
        line.decode('utf-8')
        return True
    except UnicodeDecodeError:
        return False


try:
    text = body.decode('utf-8')
except UnicodeDecodeError:
    lines = body.splitlines(keepends=True)
    if mark or any(utf8(line) and max(line) > 127 for line in lines):
        text = ''.join(line.decode('utf-8') if utf8(line) else line.decode('cp1252') for line in lines)
    else:
        text = body.decode('cp1252')
rows = [row[:3] for row in csv.reader(io.StringIO(text, newline=''), delimiter=delimiter) if ''.join(row).strip()]
sys.stdout.write(json.dumps(rows))
