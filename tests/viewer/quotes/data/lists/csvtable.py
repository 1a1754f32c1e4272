# The table Python's csv module reads from a price list: the first three fields of every row that
# is not blank, as JSON. A list that starts with a UTF-8 byte-order mark is UTF-8, else cp1252.
import csv, json, sys

path, delimiter = sys.argv[1], sys.argv[2]
with open(path, 'rb') as f:
    utf8 = f.read(3) == b'\xef\xbb\xbf'
with open(path, newline='', encoding='utf-8-sig' if utf8 else 'cp1252') as f:
    rows = [row[:3] for row in csv.reader(f, delimiter=delimiter) if ''.join(row).strip()]
sys.stdout.write(json.dumps(rows))
