# The table Python's csv module reads from a price list: the first three fields of every row that
# is not blank, as JSON. A list that starts with a UTF-8 byte-order mark is UTF-8, so is one whose
# bytes are well-formed UTF-8; else cp1252.
import csv, json, sys

path, delimiter = sys.argv[1], sys.argv[2]
with open(path, 'rb') as f:
    data = f.read()
if data.startswith(b'\xef\xbb\xbf'):
    encoding = 'utf-8-sig'
else:
    try:
        data.decode('utf-8')
        encoding = 'utf-8'
    except UnicodeDecodeError:
        encoding = 'cp1252'
with open(path, newline='', encoding=encoding) as f:
    rows = [row[:3] for row in csv.reader(f, delimiter=delimiter) if ''.join(row).strip()]
sys.stdout.write(json.dumps(rows))
