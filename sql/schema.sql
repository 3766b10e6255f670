-- The fault database read by the lookup: faults, and which ECU has which fault.
CREATE TABLE FAULT (
  FAUID         INTEGER PRIMARY KEY,
  FAULIB        TEXT,
  FAUTYPE       SMALLINT,
  FAUSTAT       SMALLINT,
  FAUPOS        TEXT,
  FAUHELP       TEXT,
  FAUCODEECU    TEXT,
  FAUCODEMETHOD TEXT
);

-- One row links one ECU to one fault, once. Keyed by fault first, with no
-- index that leads with the ECU: a lookup then always goes from its codes
-- to their faults and checks each link with one probe, whatever the size of
-- the ECU. An ECU-first path would walk all links of a large ECU for a few
-- codes, and SQLite's statistics cannot tell a large ECU from a small one.
CREATE TABLE I_ECUFAU (
  ECUID INTEGER NOT NULL,
  FAUID INTEGER NOT NULL REFERENCES FAULT (FAUID),
  PRIMARY KEY (FAUID, ECUID)
);

CREATE INDEX FAULT_CODEECU ON FAULT (FAUCODEECU);
CREATE INDEX FAULT_CODEMETHOD ON FAULT (FAUCODEMETHOD);
