-- On PostgreSQL only, after schema.sql. The server checks the foreign key of
-- I_ECUFAU for each FAULT row removed, by looking for the row's links; the
-- key leads with the ECU, so without this index each check reads all links.
-- An import removes the faults it folds into stored ones (import.md). SQLite
-- does not check the key, and its files stay as small as they were.
CREATE INDEX I_ECUFAU_FAUID ON I_ECUFAU (FAUID);
