#!/usr/bin/env python3
"""The price-list rebuild in Python, as a reference for the benchmark: unzip "IPL.DAI", read the
alternate lists with the csv module, merge by a dictionary of first rows with the same rules, save
the table with pickle. Prints its own time in seconds; writes the table as TAB-separated lines.

    reference.py DATA_DIR OUT.tsv LIST...
"""
import csv
import pickle
import re
import sys
import time
import zipfile

NUMBER = re.compile(r"^\s*[-+]?(\d+\.?\d*|\.\d+)\s*$")


def main():
    data, out, lists = sys.argv[1], sys.argv[2], sys.argv[3:]
    start = time.perf_counter()
    with zipfile.ZipFile(data + "/IPL.KV") as z:
        text = z.read(z.namelist()[0]).decode("cp1252")
    rows = []
    first = {}
    for line in text.split("\n")[1:]:
        line = line.rstrip("\r")
        if not line.strip():
            continue
        tab = line.find("\t")
        price = line.find("\t$")
        part = line[:tab].upper() if tab >= 0 else ""
        if price < 0:
            row = [part, "", line[:255], "0"]
        else:
            row = [part, line[tab + 1:price], line[price + 1:price + 256], "0"]
        first.setdefault(part, len(rows))
        rows.append(row)
    for n, path in enumerate(lists, 1):
        with open(path, encoding="cp1252", newline="") as f:
            lines = [l for l in csv.reader(f) if any(field.strip() for field in l)]
        parsed = []
        for fields in lines:
            fields += [""] * (3 - len(fields))
            price = fields[2]
            if not price:
                parsed = None
                break
            if not price.startswith("$") and NUMBER.match(price) and float(price) != -1:
                price = "$" + price.strip()
            parsed.append([fields[0].upper(), fields[1], price, str(n)])
        if parsed is None:
            continue
        marks = [r[0] in first for r in parsed]
        for row, existing in zip(parsed, marks):
            if existing:
                target = rows[first[row[0]]]
                target[1], target[2], target[3] = row[1], row[2], row[3]
            else:
                first.setdefault(row[0], len(rows))
                rows.append(row)
    with open(out + ".pickle", "wb") as f:
        pickle.dump(rows, f, protocol=pickle.HIGHEST_PROTOCOL)
    elapsed = time.perf_counter() - start
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        for r in rows:
            f.write("\t".join(r) + "\n")
    print(f"{elapsed:.6f}")


if __name__ == "__main__":
    main()
