#!/usr/bin/env python3
"""Writes the PDX samples of the ODX tests, good and hostile, next to itself."""
import os
import struct
import zipfile

here = os.path.dirname(os.path.abspath(__file__))

COMMON = """<?xml version="1.0" encoding="ISO-8859-1"?>
<ODX MODEL-VERSION="2.2.0"><DIAG-LAYER-CONTAINER ID="DLC.Shared"><SHORT-NAME>Shared</SHORT-NAME>
<ECU-SHARED-DATAS><ECU-SHARED-DATA ID="ESD.Net"><SHORT-NAME>Net</SHORT-NAME>
<DTC-DOPS><DTC-DOP ID="DOP.Net"><SHORT-NAME>NetDtcs</SHORT-NAME>
<DIAG-CODED-TYPE><BIT-LENGTH>24</BIT-LENGTH></DIAG-CODED-TYPE>
<DTCS><DTC ID="DTC.U0100"><SHORT-NAME>U0100</SHORT-NAME><TROUBLE-CODE>12648583</TROUBLE-CODE>
<DISPLAY-TROUBLE-CODE>U0100-87</DISPLAY-TROUBLE-CODE><TEXT>Communication perdue (moteur)</TEXT></DTC></DTCS>
</DTC-DOP></DTC-DOPS></ECU-SHARED-DATA></ECU-SHARED-DATAS>
</DIAG-LAYER-CONTAINER></ODX>
""".encode("iso-8859-1")

BODY = """<?xml version="1.0" encoding="UTF-8"?>
<ODX MODEL-VERSION="2.2.0"><DIAG-LAYER-CONTAINER ID="DLC.Body"><SHORT-NAME>Body</SHORT-NAME>
<BASE-VARIANTS><BASE-VARIANT ID="BV.Body"><SHORT-NAME>BodyBase</SHORT-NAME>
<DTC-DOPS><DTC-DOP ID="DOP.Body"><SHORT-NAME>BodyDtcs</SHORT-NAME>
<DIAG-CODED-TYPE><BIT-LENGTH>24</BIT-LENGTH></DIAG-CODED-TYPE>
<DTCS><DTC ID="DTC.B1234"><SHORT-NAME>B1234</SHORT-NAME><TROUBLE-CODE>9581808</TROUBLE-CODE>
<DISPLAY-TROUBLE-CODE>B1234-F0</DISPLAY-TROUBLE-CODE><TEXT>Türsensor offen</TEXT></DTC></DTCS>
<LINKED-DTC-DOPS><LINKED-DTC-DOP><DTC-DOP-REF ID-REF="DOP.Net" DOCREF="Shared" DOCTYPE="CONTAINER"/></LINKED-DTC-DOP></LINKED-DTC-DOPS>
</DTC-DOP></DTC-DOPS></BASE-VARIANT></BASE-VARIANTS>
</DIAG-LAYER-CONTAINER></ODX>
""".encode("utf-8")

INDEX = b"""<?xml version="1.0" encoding="UTF-8"?>
<CATALOG F-DTD-VERSION="ODX-2.2.0"><SHORT-NAME>Body</SHORT-NAME><ABLOCKS><ABLOCK>
<SHORT-NAME>Body</SHORT-NAME><FILES><FILE>body.odx-d</FILE><FILE>shared.odx-c</FILE></FILES></ABLOCK></ABLOCKS></CATALOG>
"""


def pdx(name, entries):
    with zipfile.ZipFile(os.path.join(here, name), "w", zipfile.ZIP_DEFLATED) as archive:
        for entry, data in entries:
            archive.writestr(entry, data)


pdx("body.pdx", [("index.xml", INDEX), ("body.odx-d", BODY), ("shared.odx-c", COMMON)])
pdx("climbing.pdx", [("index.xml", INDEX), ("../body.odx-d", BODY)])
pdx("absolute.pdx", [("/tmp/body.odx-d", BODY)])

# An entry that claims 4 GB: its central directory size is rewritten.
path = os.path.join(here, "bomb.pdx")
pdx("bomb.pdx", [("body.odx-d", BODY)])
data = bytearray(open(path, "rb").read())
central = data.rfind(b"PK\x01\x02")
struct.pack_into("<I", data, central + 24, 0xFFFFFF00)
open(path, "wb").write(bytes(data))

LAUGHS = """<?xml version="1.0"?>
<!DOCTYPE ODX [<!ENTITY a "aaaaaaaaaa">""" + "".join(
    '<!ENTITY {0} "{1}">'.format(chr(98 + i), ("&" + chr(97 + i) + ";") * 10) for i in range(9)) + """]>
<ODX><X>&j;</X></ODX>
"""
open(os.path.join(here, "laughs.odx-d"), "w").write(LAUGHS)
open(os.path.join(here, "external.odx-d"), "w").write(
    '<?xml version="1.0"?>\n<!DOCTYPE ODX [<!ENTITY e SYSTEM "file:///etc/passwd">]>\n<ODX><X>&e;</X></ODX>\n')
open(os.path.join(here, "broken.odx-d"), "w").write('<?xml version="1.0"?>\n<ODX>\n  <DTC></DTCS>\n</ODX>\n')
# XML of other kinds, one known by its root element, one by its DOCTYPE.
open(os.path.join(here, "catalog.xml"), "w").write('<?xml version="1.0"?>\n<catalog><book id="1">x</book></catalog>\n')
open(os.path.join(here, "page.xml"), "w").write('<?xml version="1.0"?>\n<!DOCTYPE html>\n<html><body>x</body></html>\n')
