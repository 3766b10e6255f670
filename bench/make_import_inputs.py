#!/usr/bin/env python3
"""Writes the inputs of the import timings: a CSV file of ROWS faults and an
ODX document of DTCS DTCs in one layer, both with distinct codes, and a CSV
file shaped by inheritance: 600 ECUs that each list the same 400 faults word
for word, plus faults of their own (the first 59,600, the others 100).

    bench/make_import_inputs.py OUT_FOLDER [ROWS [DTCS]]

Then: qelt init F.db && qelt import F.db OUT/faults.csv
      qelt init G.db && qelt import G.db OUT/dtcs.odx-d --ecu Bench=1
"""
import os
import sys


def write_csv(path, rows):
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("ecu,method_code,raw_code,label,type,status,position,help\n")
        for i in range(rows):
            out.write(f"{i % 200},M{i:07d},{i:06X},Fault {i} of the bench,{1 + i % 2},{1 + i // 2 % 2},,\n")


INHERITED_ECUS = 600
INHERITED_SHARED = 400
INHERITED_OWN_LARGE = 59_600
INHERITED_OWN = 100


def write_inherited_csv(path):
    with open(path, "w", encoding="utf-8", newline="") as out:
        out.write("ecu,method_code,raw_code,label,type,status,position,help\n")
        own = 0
        for ecu in range(1, INHERITED_ECUS + 1):
            for i in range(INHERITED_SHARED):
                out.write(f"{ecu},B{i:05X},{i:06X},Inherited fault {i},1,1,,Check the wiring\n")
            for _ in range(INHERITED_OWN_LARGE if ecu == 1 else INHERITED_OWN):
                out.write(f"{ecu},C{own:05X},{0x800000 + own:06X},Fault {own} of ECU {ecu},2,1,,\n")
                own += 1


def write_odx(path, dtcs):
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="UTF-8"?>\n<ODX VERSION="2.2.0" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">\n'
                  '<DIAG-LAYER-CONTAINER ID="C"><SHORT-NAME>Bench</SHORT-NAME><BASE-VARIANTS>\n'
                  '<BASE-VARIANT ID="BV"><SHORT-NAME>Bench</SHORT-NAME><DIAG-DATA-DICTIONARY-SPEC><DTC-DOPS>\n'
                  '<DTC-DOP ID="DOP"><SHORT-NAME>Dtcs</SHORT-NAME>'
                  '<DIAG-CODED-TYPE BASE-DATA-TYPE="A_UINT32" xsi:type="STANDARD-LENGTH-TYPE">'
                  '<BIT-LENGTH>24</BIT-LENGTH></DIAG-CODED-TYPE><DTCS>\n')
        for i in range(dtcs):
            out.write(f'<DTC ID="D{i}"><SHORT-NAME>D{i}</SHORT-NAME><TROUBLE-CODE>{i}</TROUBLE-CODE>'
                      f'<DISPLAY-TROUBLE-CODE>B{i:05X}-00</DISPLAY-TROUBLE-CODE>'
                      f'<TEXT>DTC {i} of the bench</TEXT><LEVEL>{1 + i % 2}</LEVEL></DTC>\n')
        out.write('</DTCS></DTC-DOP></DTC-DOPS></DIAG-DATA-DICTIONARY-SPEC></BASE-VARIANT>\n'
                  '</BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n')


def main():
    folder = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1_000_000
    dtcs = int(sys.argv[3]) if len(sys.argv) > 3 else 100_000
    os.makedirs(folder, exist_ok=True)
    write_csv(os.path.join(folder, "faults.csv"), rows)
    write_odx(os.path.join(folder, "dtcs.odx-d"), dtcs)
    write_inherited_csv(os.path.join(folder, "inherited.csv"))


if __name__ == "__main__":
    main()
