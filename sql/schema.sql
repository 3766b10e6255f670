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

-- One row links one ECU to one fault, once. Keyed by ECU first, so that the
-- links of one ECU lie side by side: a lookup that starts from its codes
-- checks each fault's link within the ECU's own pages, and one that starts
-- from the ECU reads only its links. Which start is cheaper depends on the
-- ECU and the codes; the import gathers per-value statistics so that SQLite
-- can tell (README, "The schema"). WITHOUT ROWID: the key is the table, so
-- SQLite weighs a walk of the ECU's links as the walk it is. PostgreSQL,
-- which has no such clause, gets the same table without it.
CREATE TABLE I_ECUFAU (
  ECUID INTEGER NOT NULL,
  FAUID INTEGER NOT NULL REFERENCES FAULT (FAUID),
  PRIMARY KEY (ECUID, FAUID)
) WITHOUT ROWID;

CREATE INDEX FAULT_CODEECU ON FAULT (FAUCODEECU);
CREATE INDEX FAULT_CODEMETHOD ON FAULT (FAUCODEMETHOD);
