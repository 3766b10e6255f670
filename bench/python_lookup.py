#!/usr/bin/env python3
"""Times the qelt module's lookup against QELT_GetInfosDefauts called through
ctypes, on the same database, the same connection and the same codes: an
ECU of a catalogue of FAULTS faults over 200 ECUs, half the codes known.

    PYTHONPATH=BUILD/python bench/python_lookup.py --tool BUILD/cli/qelt [--quick] [--work FOLDER]

Prints, for 1, 10, 100 and 1,000 codes, the median time of a lookup each
way. The ctypes side fills its slots from a ready copy and reads the labels
back, as a caller of the C function would; the module's takes the codes as
a list of str and gives Results. --quick makes a small catalogue and a few
runs, and checks that both ways give the same labels.
"""
import argparse
import ctypes
import os
import statistics
import subprocess
import sys
import tempfile
import time

import qelt

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_import_inputs  # noqa: E402  pylint: disable=wrong-import-position

ECUS = 200  # as make_import_inputs.write_csv spreads its rows
ECU = 7
COUNTS = (1, 10, 100, 1000)


class Slot(ctypes.Structure):
    """S_InfoDefaut of qelt.h."""

    _fields_ = [
        ("codeMethode", ctypes.c_char * 256),
        ("pCode", ctypes.c_char * 256),
        ("libelle", ctypes.c_char * 1024),
        ("statut", ctypes.c_int16),
        ("type", ctypes.c_int16),
    ]


def loaded_library():
    """The libqelt that the module loaded, so that ctypes calls the same copy and its connection."""
    with open("/proc/self/maps", encoding="utf-8") as maps:
        for line in maps:
            path = line.split()[-1]
            if os.path.basename(path).startswith("libqelt.so"):
                library = ctypes.CDLL(path)
                library.QELT_GetInfosDefauts.argtypes = [ctypes.c_int32, ctypes.c_short, ctypes.POINTER(Slot)]
                library.QELT_GetInfosDefauts.restype = ctypes.c_bool
                return library
    raise SystemExit("the qelt module loaded no libqelt.so")


def make_catalogue(tool, folder, faults):
    """The catalogue of that many faults in the folder, made unless it is there from an earlier run."""
    database = os.path.join(folder, f"faults-{faults}.db")
    if os.path.exists(database):
        return database
    csv = os.path.join(folder, f"faults-{faults}.csv")
    make_import_inputs.write_csv(csv, faults)
    for command in (["init", database], ["import", database, csv]):
        subprocess.run([tool, *command], check=True, stdout=subprocess.DEVNULL)
    return database


def codes_for(count, faults):
    """count distinct codes of the ECU, every other one known to the
    catalogue while it has enough (the C function fills one slot a row)."""
    known = [f"M{i:07d}" for i in range(ECU, faults, ECUS)]
    return [known[i // 2] if i % 2 == 0 and i // 2 < len(known) else f"X{i:07d}" for i in range(count)]


def medians_us(ways, runs):
    """The median time of each way, in microseconds, the ways taking turns
    run by run, so that a slower spell of a shared machine falls on both."""
    times = [[] for _ in ways]
    for _ in range(runs):
        for way, spent in zip(ways, times):
            start = time.perf_counter()
            way()
            spent.append(time.perf_counter() - start)
    return [statistics.median(spent) * 1e6 for spent in times]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tool", required=True, help="the qelt tool, to make the catalogue")
    parser.add_argument("--work", help="a folder for the catalogue (default: a temporary one)")
    parser.add_argument("--quick", action="store_true", help="a small catalogue, a few runs, answers compared")
    args = parser.parse_args()
    faults, runs = (3_000, 5) if args.quick else (300_000, 501)
    with tempfile.TemporaryDirectory() as scratch:
        database = make_catalogue(args.tool, args.work or scratch, faults)
        library = None
        print(f"{faults} faults, ECU {ECU}, median of {runs} runs, microseconds")
        print(f"{'codes':>6} {'module':>10} {'ctypes':>10} {'ratio':>6}")
        with qelt.connect(database) as conn:
            library = loaded_library()
            for count in COUNTS:
                codes = codes_for(count, faults)
                template = (Slot * count)()
                for slot, code in zip(template, codes):
                    slot.codeMethode = code.encode()
                slots = (Slot * count)()

                def through_ctypes(slots=slots, template=template, count=count):
                    ctypes.memmove(slots, template, ctypes.sizeof(template))
                    if not library.QELT_GetInfosDefauts(ECU, count, slots):
                        raise SystemExit("QELT_GetInfosDefauts returned false")
                    return [slot.libelle.decode("utf-8", "surrogateescape") for slot in slots]

                def through_module(codes=codes):
                    return conn.lookup(ECU, codes)

                if args.quick:
                    labels = [r.label or "" for r in through_module()]
                    assert labels == through_ctypes(), "the module and the C function answer differently"
                module, c = medians_us([through_module, through_ctypes], runs)
                print(f"{count:>6} {module:>10.1f} {c:>10.1f} {module / c:>6.2f}")


if __name__ == "__main__":
    main()
